/*
 * Wraps the DES and IDEA of up to three outside libraries behind one PeerCipher interface, so that
 * a benchmark can run them over its own buffer. Build macros choose the libraries, and
 * availablePeers lists each cipher with a function that makes it for a given mode and key. Keying
 * happens in the constructors, which leaves run with the data alone. The CBC forms start from a
 * zero vector and carry their chain from one run to the next.
 */
#include "peers.hpp"

#include <cstdio>
#include <cstdlib>

#if defined(QEB_BENCH_OPENSSL)
#include <openssl/evp.h>
#include <openssl/provider.h>
#endif
#if defined(QEB_BENCH_CRYPTOPP)
#include <cryptopp/des.h>
#include <cryptopp/idea.h>
#include <cryptopp/modes.h>
#endif
#if defined(QEB_BENCH_BOTAN)
#include <botan/block_cipher.h>
#include <botan/cipher_mode.h>
#endif

namespace qeb::bench {
namespace {

// Unused in a build without peers.
[[maybe_unused]] bool encrypting(PeerMode mode) { return mode == PeerMode::ecbEncrypt || mode == PeerMode::cbcEncrypt; }
// Separates CBC from ECB, as encrypting separates the directions; together they turn the four
// modes into each library's own terms.
[[maybe_unused]] bool chained(PeerMode mode) { return mode == PeerMode::cbcEncrypt || mode == PeerMode::cbcDecrypt; }

#if defined(QEB_BENCH_OPENSSL)
// DES lives in the legacy provider of OpenSSL 3; both providers are loaded
// once and kept for the process.
bool loadOpenSslProviders() {
  // A static local is initialized on the first call only, so later calls reuse the result. The
  // default provider is named explicitly because loading another one by hand stops OpenSSL from
  // loading it on its own.
  static const bool loaded = OSSL_PROVIDER_load(nullptr, "legacy") != nullptr &&
                             OSSL_PROVIDER_load(nullptr, "default") != nullptr;
  return loaded;
}

// Owns the context and the fetched cipher, both released in the destructor. The context also holds
// the chaining state between runs.
class OpenSslDes : public PeerCipher {
 public:
  OpenSslDes(PeerMode mode, const std::uint8_t* key) : context_(EVP_CIPHER_CTX_new()) {
    const unsigned char iv[8] = {};
    cipher_ = EVP_CIPHER_fetch(nullptr, chained(mode) ? "DES-CBC" : "DES-ECB", nullptr);
    // The null checks come first, so initialization is reached only with both objects in hand. A
    // failure ends the program, since there would be nothing to measure.
    if (context_ == nullptr || cipher_ == nullptr ||
        EVP_CipherInit_ex2(context_, cipher_, key, iv, encrypting(mode) ? 1 : 0, nullptr) != 1) {
      std::fputs("OpenSSL DES cannot be set up (is the legacy provider installed?)\n", stderr);
      std::abort();
    }
    // With padding on, decryption would hold back the last block until a final call, which run
    // never makes: 20,480 bytes in would give 20,472 out.
    EVP_CIPHER_CTX_set_padding(context_, 0);
  }
  ~OpenSslDes() override {
    EVP_CIPHER_CTX_free(context_);
    EVP_CIPHER_free(cipher_);
  }
  void run(std::uint8_t* data, std::size_t size) override {
    // The call requires a place for the output length. With padding off and whole blocks going in,
    // that length equals size, so it is not looked at.
    int written = 0;
    EVP_CipherUpdate(context_, data, &written, data, static_cast<int>(size));
  }

 private:
  EVP_CIPHER_CTX* context_;
  EVP_CIPHER* cipher_ = nullptr;
};

std::unique_ptr<PeerCipher> makeOpenSslDes(PeerMode mode, const std::uint8_t* key) {
  return std::make_unique<OpenSslDes>(mode, key);
}
#endif

#if defined(QEB_BENCH_CRYPTOPP)
// One wrapper for both ciphers. The key length comes from the cipher type, so key must point to 8
// bytes for DES and 16 for IDEA.
template <class Cipher>
class CryptoppCipher : public PeerCipher {
 public:
  CryptoppCipher(PeerMode mode, const std::uint8_t* key) {
    const CryptoPP::byte iv[8] = {};
    // The four modes are distinct types; holding them through their common base lets run make the
    // same call for each without testing the mode.
    switch (mode) {
      case PeerMode::ecbEncrypt:
        mode_ = std::make_unique<typename CryptoPP::ECB_Mode<Cipher>::Encryption>(key, Cipher::DEFAULT_KEYLENGTH);
        break;
      case PeerMode::ecbDecrypt:
        mode_ = std::make_unique<typename CryptoPP::ECB_Mode<Cipher>::Decryption>(key, Cipher::DEFAULT_KEYLENGTH);
        break;
      case PeerMode::cbcEncrypt:
        mode_ = std::make_unique<typename CryptoPP::CBC_Mode<Cipher>::Encryption>(key, Cipher::DEFAULT_KEYLENGTH, iv);
        break;
      case PeerMode::cbcDecrypt:
        mode_ = std::make_unique<typename CryptoPP::CBC_Mode<Cipher>::Decryption>(key, Cipher::DEFAULT_KEYLENGTH, iv);
        break;
    }
  }
  // Input and output are the same buffer. In CBC the mode object keeps the last ciphertext block,
  // so the next call goes on from there.
  void run(std::uint8_t* data, std::size_t size) override { mode_->ProcessData(data, data, size); }

 private:
  std::unique_ptr<CryptoPP::SymmetricCipher> mode_;
};

std::unique_ptr<PeerCipher> makeCryptoppDes(PeerMode mode, const std::uint8_t* key) {
  return std::make_unique<CryptoppCipher<CryptoPP::DES>>(mode, key);
}
std::unique_ptr<PeerCipher> makeCryptoppIdea(PeerMode mode, const std::uint8_t* key) {
  return std::make_unique<CryptoppCipher<CryptoPP::IDEA>>(mode, key);
}
#endif

#if defined(QEB_BENCH_BOTAN)
// ECB straight through the block cipher's many-block call, which is what
// the library's own ECB mode runs (and where its SIMD forms are); CBC
// through its mode object, without padding.
class BotanEcb : public PeerCipher {
 public:
  BotanEcb(const char* name, PeerMode mode, const std::uint8_t* key)
      : cipher_(Botan::BlockCipher::create(name)), encrypting_(encrypting(mode)) {
    if (!cipher_) {
      std::fprintf(stderr, "Botan has no %s\n", name);
      std::abort();
    }
    // The largest key length is 8 bytes for DES and 16 for IDEA, and that many are read from key.
    cipher_->set_key(key, cipher_->maximum_keylength());
  }
  void run(std::uint8_t* data, std::size_t size) override {
    // The library counts in blocks here: 20,480 bytes become 2,560. Bytes beyond the last whole
    // block would be left as they are.
    const std::size_t blocks = size / cipher_->block_size();
    if (encrypting_) cipher_->encrypt_n(data, data, blocks);
    else cipher_->decrypt_n(data, data, blocks);
  }

 private:
  std::unique_ptr<Botan::BlockCipher> cipher_;
  bool encrypting_;
};

class BotanCbc : public PeerCipher {
 public:
  // The mode is looked up by a composed name such as DES/CBC/NoPadding. Without padding the output
  // is as long as the input, which working in place relies on.
  BotanCbc(const char* name, PeerMode mode, const std::uint8_t* key)
      : mode_(Botan::Cipher_Mode::create(std::string(name) + "/CBC/NoPadding",
                                         encrypting(mode) ? Botan::ENCRYPTION : Botan::DECRYPTION)) {
    if (!mode_) {
      std::fprintf(stderr, "Botan has no %s in CBC\n", name);
      std::abort();
    }
    const std::uint8_t iv[8] = {};
    mode_->set_key(key, mode_->key_spec().maximum_keylength());
    // The message is started once, after the key is set, and never finished, so successive runs
    // continue a single CBC chain.
    mode_->start(iv, sizeof iv);
  }
  void run(std::uint8_t* data, std::size_t size) override { mode_->process(data, size); }

 private:
  std::unique_ptr<Botan::Cipher_Mode> mode_;
};

// Picks the wrapper by mode. The direction is worked out again inside the chosen constructor.
std::unique_ptr<PeerCipher> makeBotan(const char* name, PeerMode mode, const std::uint8_t* key) {
  if (chained(mode)) return std::make_unique<BotanCbc>(name, mode, key);
  return std::make_unique<BotanEcb>(name, mode, key);
}
std::unique_ptr<PeerCipher> makeBotanDes(PeerMode mode, const std::uint8_t* key) { return makeBotan("DES", mode, key); }
std::unique_ptr<PeerCipher> makeBotanIdea(PeerMode mode, const std::uint8_t* key) {
  return makeBotan("IDEA", mode, key);
}
#endif

}  // namespace

// The list is empty in a build without peer libraries, and callers then have nothing to loop over.
// An entry only names a way to make a cipher; no key is set up until make is called.
std::vector<Peer> availablePeers() {
  std::vector<Peer> peers;
#if defined(QEB_BENCH_OPENSSL)
  // OpenSSL is left out when its providers fail to load, rather than aborting later in the
  // constructor. It is listed for DES only.
  if (loadOpenSslProviders()) peers.push_back({"OpenSSL", "DES", makeOpenSslDes});
#endif
#if defined(QEB_BENCH_CRYPTOPP)
  peers.push_back({"Crypto++", "DES", makeCryptoppDes});
  peers.push_back({"Crypto++", "IDEA", makeCryptoppIdea});
#endif
#if defined(QEB_BENCH_BOTAN)
  peers.push_back({"Botan", "DES", makeBotanDes});
  peers.push_back({"Botan", "IDEA", makeBotanIdea});
#endif
  return peers;
}

}  // namespace qeb::bench
