#pragma once
// Other libraries' DES and IDEA, built into the benchmark only, as the
// measure of the ciphers here. Each peer that this build lacks is left out.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qeb::bench {

enum class PeerMode { ecbEncrypt, ecbDecrypt, cbcEncrypt, cbcDecrypt };

// Transforms a buffer of whole blocks in place, the way the library's
// users call it: one context per key, a whole buffer per call, the CBC
// chain carried from call to call.
class PeerCipher {
 public:
  virtual ~PeerCipher() = default;
  virtual void run(std::uint8_t* data, std::size_t size) = 0;
};

struct Peer {
  std::string library;  // "OpenSSL", "Crypto++", "Botan"
  std::string cipher;   // "DES", "IDEA"
  // A keyed cipher for the mode; the key is 8 bytes for DES, 16 for IDEA.
  std::unique_ptr<PeerCipher> (*make)(PeerMode mode, const std::uint8_t* key);
};

// Every peer this benchmark was built with.
std::vector<Peer> availablePeers();

}  // namespace qeb::bench
