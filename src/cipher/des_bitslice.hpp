#pragma once
// Bitsliced DES, written once over the register vocabulary of the
// many-block forms (simd_portable.hpp): a group of 8 x kBytes blocks, as
// many as the register has bits, is turned on its side. Slice c holds bit c
// of every block of the group, one block per bit position, so each S-box
// becomes a Boolean circuit evaluated on all blocks at once. The initial
// and final permutations cost nothing: they only decide which slice serves
// as which bit of the halves.
//
// Every file that includes this compiles it for its own instruction set;
// everything here is a template over the vocabulary S, a function
// evaluated only while compiling, or constant data, so no compiled
// function is shared between paths built for different processors. For
// the same reason the tables are plain arrays.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cipher/lanes.hpp"

namespace qeb::des_bitslice {

// A register of the vocabulary S with the Boolean operators, so that the
// S-box circuits below read as the published gate lists.
template <class S>
struct Bits {
  using Set = S;
  typename S::V v;
};
template <class S>
inline Bits<S> operator^(Bits<S> a, Bits<S> b) {
  return {S::bitXor(a.v, b.v)};
}
template <class S>
inline Bits<S> operator&(Bits<S> a, Bits<S> b) {
  return {S::bitAnd(a.v, b.v)};
}
template <class S>
inline Bits<S> operator|(Bits<S> a, Bits<S> b) {
  return {S::bitOr(a.v, b.v)};
}
template <class S>
inline Bits<S> operator~(Bits<S> a) {
  return {S::bitNot(a.v)};
}
template <class S>
inline Bits<S> andNot(Bits<S> a, Bits<S> b) {
  return {S::andNot(a.v, b.v)};
}

// The published initial permutation: bit k (from 1) of the permuted block is
// input bit kInitialPermutation[k-1].
inline constexpr std::uint8_t kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
    14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
    27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7,
};

// The published P: output bit k (from 1) is S-box output bit kP[k-1].
inline constexpr std::uint8_t kP[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25,
};

// The slice that holds block bit n (from 1, most significant bit of byte 0
// first) once a little-endian 64-bit row has been transposed.
consteval int sliceOfBit(int n) { return 8 * ((n - 1) / 8) + 7 - (n - 1) % 8; }

struct HalfSlices {
  std::uint8_t left[32];
  std::uint8_t right[32];
};

// Slices of L0 and R0: the initial permutation folded into the slice order.
consteval HalfSlices makeHalfSlices() {
  HalfSlices h{};
  for (int k = 0; k < 32; ++k) {
    h.left[k] = static_cast<std::uint8_t>(sliceOfBit(kInitialPermutation[k]));
    h.right[k] = static_cast<std::uint8_t>(sliceOfBit(kInitialPermutation[32 + k]));
  }
  return h;
}
inline constexpr HalfSlices kHalfSlices = makeHalfSlices();

// For S-box output bit m (0-31, box s holds 4s..4s+3 from its most
// significant bit), the bit of the half (0-31) that P sends it to.
struct BoxTargets {
  std::uint8_t bit[32];
};
consteval BoxTargets makeBoxTargets() {
  BoxTargets t{};
  for (int k = 0; k < 32; ++k) t.bit[kP[k] - 1] = static_cast<std::uint8_t>(k);
  return t;
}
inline constexpr BoxTargets kBoxTargets = makeBoxTargets();

// Input j (0-5) of box s comes from half bit 4s + j - 1 (from 0), the
// expansion E: bit 32 and bits 1-5 for box 1, ..., bits 28-32 and bit 1 for
// box 8.
struct Expansion {
  std::uint8_t bit[8][6];
};
consteval Expansion makeExpansion() {
  Expansion e{};
  for (int box = 0; box < 8; ++box)
    for (int j = 0; j < 6; ++j) e.bit[box][j] = static_cast<std::uint8_t>((4 * box + j + 31) % 32);
  return e;
}
inline constexpr Expansion kExpansion = makeExpansion();

// Per-64-bit-lane masks of the transpose stages: the positions whose bit
// `distance` is clear.
struct TransposeMasks {
  std::uint64_t forDistance[33];  // used at 1, 2, 4, 8, 16 and 32
};
consteval TransposeMasks makeTransposeMasks() {
  TransposeMasks m{};
  for (int distance = 1; distance <= 32; distance *= 2)
    for (int c = 0; c < 64; ++c)
      if ((c & distance) == 0) m.forDistance[distance] |= std::uint64_t{1} << c;
  return m;
}
inline constexpr TransposeMasks kTransposeMasks = makeTransposeMasks();

// ---------------------------------------------------------------------------
// The eight S-boxes as small Boolean circuits (the published AND/OR/XOR/
// AND-NOT forms of 33 to 49 gates). Inputs a1..a6 are the box's six input
// bits, most significant first; each output is XORed into out1..out4, the
// box's output bits from the most significant. Each intermediate is named
// after its truth table over the five inputs other than the one that
// selects between two halves at the end of each output.

template <typename W>
inline void box1(W a1, W a2, W a3, W a4, W a5, W a6, W& out1, W& out2, W& out3, W& out4) {
  const W x55005500 = andNot(a1, a5);
  const W x5A0F5A0F = a4 ^ x55005500;
  const W x3333FFFF = a3 | a6;
  const W x66666666 = a1 ^ a3;
  const W x22226666 = x3333FFFF & x66666666;
  const W x2D2D6969 = a4 ^ x22226666;
  const W x25202160 = andNot(x2D2D6969, x5A0F5A0F);
  const W x00FFFF00 = a5 ^ a6;
  const W x33CCCC33 = a3 ^ x00FFFF00;
  const W x4803120C = andNot(x5A0F5A0F, x33CCCC33);
  const W x2222FFFF = a6 | x22226666;
  const W x6A21EDF3 = x4803120C ^ x2222FFFF;
  const W x4A01CC93 = andNot(x6A21EDF3, x25202160);
  const W x5555FFFF = a1 | a6;
  const W x7F75FFFF = x6A21EDF3 | x5555FFFF;
  const W x00D20096 = andNot(a5, x2D2D6969);
  const W x7FA7FF69 = x7F75FFFF ^ x00D20096;
  const W x0A0A0000 = andNot(a4, x5555FFFF);
  const W x0AD80096 = x00D20096 ^ x0A0A0000;
  const W x00999900 = andNot(x00FFFF00, x66666666);
  const W x0AD99996 = x0AD80096 | x00999900;
  const W x22332233 = andNot(a3, x55005500);
  const W x257AA5F0 = x5A0F5A0F ^ x7F75FFFF;
  const W x054885C0 = andNot(x257AA5F0, x22332233);
  const W xFAB77A3F = ~x054885C0;
  const W x2221EDF3 = x3333FFFF & x6A21EDF3;
  const W xD89697CC = xFAB77A3F ^ x2221EDF3;
  out3 = out3 ^ (andNot(x7FA7FF69, a2) ^ xD89697CC);
  const W x05B77AC0 = x00FFFF00 ^ x054885C0;
  const W x05F77AD6 = x00D20096 | x05B77AC0;
  const W x36C48529 = x3333FFFF ^ x05F77AD6;
  const W x6391D07C = a1 ^ x36C48529;
  const W xBB0747B0 = xD89697CC ^ x6391D07C;
  out1 = out1 ^ ((x25202160 | a2) ^ xBB0747B0);
  const W x4C460000 = x3333FFFF ^ x7F75FFFF;
  const W x4EDF9996 = x0AD99996 | x4C460000;
  const W x2D4E49EA = x6391D07C ^ x4EDF9996;
  const W xBBFFFFB0 = x00FFFF00 | xBB0747B0;
  const W x96B1B65A = x2D4E49EA ^ xBBFFFFB0;
  out2 = out2 ^ ((x4A01CC93 | a2) ^ x96B1B65A);
  const W x5AFF5AFF = a5 | x5A0F5A0F;
  const W x52B11215 = andNot(x5AFF5AFF, x2D4E49EA);
  const W x4201C010 = x4A01CC93 & x6391D07C;
  const W x10B0D205 = x52B11215 ^ x4201C010;
  out4 = out4 ^ ((x10B0D205 | a2) ^ x0AD99996);
}

template <typename W>
inline void box2(W a1, W a2, W a3, W a4, W a5, W a6, W& out1, W& out2, W& out3, W& out4) {
  const W x33CC33CC = a2 ^ a5;
  const W x55550000 = andNot(a1, a6);
  const W x00AA00FF = andNot(a5, x55550000);
  const W x33BB33FF = a2 | x00AA00FF;
  const W x33CC0000 = andNot(x33CC33CC, a6);
  const W x11441144 = a1 & x33CC33CC;
  const W x11BB11BB = a5 ^ x11441144;
  const W x003311BB = andNot(x11BB11BB, x33CC0000);
  const W x00000F0F = a3 & a6;
  const W x336600FF = x00AA00FF ^ x33CC0000;
  const W x332200FF = x33BB33FF & x336600FF;
  const W x332200F0 = andNot(x332200FF, x00000F0F);
  const W x0302000F = a3 & x332200FF;
  const W xAAAAAAAA = ~a1;
  const W xA9A8AAA5 = x0302000F ^ xAAAAAAAA;
  const W x33CCCC33 = a6 ^ x33CC33CC;
  const W x33CCC030 = andNot(x33CCCC33, x00000F0F);
  const W x9A646A95 = xA9A8AAA5 ^ x33CCC030;
  out2 = out2 ^ (andNot(a4, x332200F0) ^ x9A646A95);
  const W x00333303 = andNot(a2, x33CCC030);
  const W x118822B8 = x11BB11BB ^ x00333303;
  const W xA8208805 = andNot(xA9A8AAA5, x118822B8);
  const W x3CC3C33C = a3 ^ x33CCCC33;
  const W x94E34B39 = xA8208805 ^ x3CC3C33C;
  out1 = out1 ^ (andNot(x33BB33FF, a4) ^ x94E34B39);
  const W x0331330C = x0302000F ^ x00333303;
  const W x3FF3F33C = x3CC3C33C | x0331330C;
  const W xA9DF596A = x33BB33FF ^ x9A646A95;
  const W xA9DF5F6F = x00000F0F | xA9DF596A;
  const W x962CAC53 = x3FF3F33C ^ xA9DF5F6F;
  const W x97D27835 = x94E34B39 ^ x0331330C;
  const W x81D25825 = xA9DF5F6F & x97D27835;
  const W x812D58DA = a5 ^ x81D25825;
  const W x802158DA = andNot(x812D58DA, x33CC0000);
  const W x1A45324F = x9A646A95 ^ x802158DA;
  out3 = out3 ^ ((x1A45324F | a4) ^ x962CAC53);
  const W x0A451047 = andNot(x1A45324F, x118822B8);
  const W xBBDFDD7B = x33CCCC33 | xA9DF596A;
  const W xB19ACD3C = x0A451047 ^ xBBDFDD7B;
  out4 = out4 ^ ((x003311BB | a4) ^ xB19ACD3C);
}

template <typename W>
inline void box3(W a1, W a2, W a3, W a4, W a5, W a6, W& out1, W& out2, W& out3, W& out4) {
  const W x44444444 = andNot(a1, a2);
  const W x0F0FF0F0 = a3 ^ a6;
  const W x4F4FF4F4 = x44444444 | x0F0FF0F0;
  const W x00FFFF00 = a4 ^ a6;
  const W x00AAAA00 = andNot(x00FFFF00, a1);
  const W x4FE55EF4 = x4F4FF4F4 ^ x00AAAA00;
  const W x3C3CC3C3 = a2 ^ x0F0FF0F0;
  const W x3C3C0000 = andNot(x3C3CC3C3, a6);
  const W x7373F4F4 = x4F4FF4F4 ^ x3C3C0000;
  const W x0C840A00 = andNot(x4FE55EF4, x7373F4F4);
  const W x00005EF4 = a6 & x4FE55EF4;
  const W x00FF5EFF = a4 | x00005EF4;
  const W x00555455 = a1 & x00FF5EFF;
  const W x3C699796 = x3C3CC3C3 ^ x00555455;
  out4 = out4 ^ (andNot(x4FE55EF4, a5) ^ x3C699796);
  const W x000FF000 = x0F0FF0F0 & x00FFFF00;
  const W x55AA55AA = a1 ^ a4;
  const W x26D9A15E = x7373F4F4 ^ x55AA55AA;
  const W x2FDFAF5F = a3 | x26D9A15E;
  const W x2FD00F5F = andNot(x2FDFAF5F, x000FF000);
  const W x55AAFFAA = x00AAAA00 | x55AA55AA;
  const W x28410014 = andNot(x3C699796, x55AAFFAA);
  const W x000000FF = a4 & a6;
  const W x000000CC = andNot(x000000FF, a2);
  const W x284100D8 = x28410014 ^ x000000CC;
  const W x204000D0 = andNot(x284100D8, a3);
  const W x3C3CC3FF = x3C3CC3C3 | x000000FF;
  const W x1C3CC32F = andNot(x3C3CC3FF, x204000D0);
  const W x4969967A = a1 ^ x1C3CC32F;
  out2 = out2 ^ ((x2FD00F5F & a5) ^ x4969967A);
  const W x4CC44CC4 = andNot(x4FE55EF4, a2);
  const W x40C040C0 = andNot(x4CC44CC4, a3);
  const W x69963C69 = x3C3CC3C3 ^ x55AAFFAA;
  const W x9669C396 = ~x69963C69;
  const W xD6A98356 = x40C040C0 ^ x9669C396;
  out1 = out1 ^ (andNot(a5, x0C840A00) ^ xD6A98356);
  const W x000F00F0 = a4 & x0F0FF0F0;
  const W xFEBDC3D7 = x3C3CC3C3 | xD6A98356;
  const W xFEB0C307 = andNot(xFEBDC3D7, x000F00F0);
  const W x4CEEEEC4 = x00AAAA00 | x4CC44CC4;
  const W xB25E2DC3 = xFEB0C307 ^ x4CEEEEC4;
  out3 = out3 ^ ((x284100D8 | a5) ^ xB25E2DC3);
}

template <typename W>
inline void box4(W a1, W a2, W a3, W a4, W a5, W a6, W& out1, W& out2, W& out3, W& out4) {
  const W x5A5A5A5A = a1 ^ a3;
  const W x0F0FF0F0 = a3 ^ a5;
  const W x33FF33FF = a2 | a4;
  const W x33FFCC00 = a5 ^ x33FF33FF;
  const W x0C0030F0 = andNot(x0F0FF0F0, x33FFCC00);
  const W x0C0CC0C0 = andNot(x0F0FF0F0, a2);
  const W x0CF3C03F = a4 ^ x0C0CC0C0;
  const W x5EFBDA7F = x5A5A5A5A | x0CF3C03F;
  const W x52FBCA0F = andNot(x5EFBDA7F, x0C0030F0);
  const W x61C8F93C = a2 ^ x52FBCA0F;
  const W x00C0C03C = x0CF3C03F & x61C8F93C;
  const W x0F0F30C0 = andNot(x0F0FF0F0, x00C0C03C);
  const W x3B92A366 = x5A5A5A5A ^ x61C8F93C;
  const W x30908326 = andNot(x3B92A366, x0F0F30C0);
  const W x3C90B3D6 = x0C0030F0 ^ x30908326;
  const W x33CC33CC = a2 ^ a4;
  const W x0C0CFFFF = a5 | x0C0CC0C0;
  const W x379E5C99 = x3B92A366 ^ x0C0CFFFF;
  const W x04124C11 = andNot(x379E5C99, x33CC33CC);
  const W x56E9861E = x52FBCA0F ^ x04124C11;
  out1 = out1 ^ (andNot(a6, x3C90B3D6) ^ x56E9861E);
  const W xA91679E1 = ~x56E9861E;
  out2 = out2 ^ (andNot(x3C90B3D6, a6) ^ xA91679E1);
  const W x9586CA37 = x3C90B3D6 ^ xA91679E1;
  const W x8402C833 = andNot(x9586CA37, x33CC33CC);
  const W x84C2C83F = x00C0C03C | x8402C833;
  const W xB35C94A6 = x379E5C99 ^ x84C2C83F;
  out3 = out3 ^ ((x61C8F93C | a6) ^ xB35C94A6);
  out4 = out4 ^ ((a6 & x61C8F93C) ^ xB35C94A6);
}

template <typename W>
inline void box5(W a1, W a2, W a3, W a4, W a5, W a6, W& out1, W& out2, W& out3, W& out4) {
  const W x77777777 = a1 | a3;
  const W x77770000 = andNot(x77777777, a6);
  const W x22225555 = a1 ^ x77770000;
  const W x11116666 = a3 ^ x22225555;
  const W x1F1F6F6F = a4 | x11116666;
  const W x70700000 = andNot(x77770000, a4);
  const W x43433333 = a3 ^ x70700000;
  const W x00430033 = a5 & x43433333;
  const W x55557777 = a1 | x11116666;
  const W x55167744 = x00430033 ^ x55557777;
  const W x5A19784B = a4 ^ x55167744;
  const W x5A1987B4 = a6 ^ x5A19784B;
  const W x7A3BD7F5 = x22225555 | x5A1987B4;
  const W x003B00F5 = a5 & x7A3BD7F5;
  const W x221955A0 = x22225555 ^ x003B00F5;
  const W x05050707 = a4 & x55557777;
  const W x271C52A7 = x221955A0 ^ x05050707;
  const W x2A2A82A0 = andNot(x7A3BD7F5, a1);
  const W x6969B193 = x43433333 ^ x2A2A82A0;
  const W x1FE06F90 = a5 ^ x1F1F6F6F;
  const W x16804E00 = andNot(x1FE06F90, x6969B193);
  const W xE97FB1FF = ~x16804E00;
  out3 = out3 ^ (andNot(xE97FB1FF, a2) ^ x5A19784B);
  const W x43403302 = andNot(x43433333, x003B00F5);
  const W x35CAED30 = x2A2A82A0 ^ x1FE06F90;
  const W x37DEFFB7 = x271C52A7 | x35CAED30;
  const W x349ECCB5 = andNot(x37DEFFB7, x43403302);
  const W x0B01234A = andNot(x1F1F6F6F, x349ECCB5);
  const W x101884B4 = x5A1987B4 & x349ECCB5;
  const W x0FF8EB24 = x1FE06F90 ^ x101884B4;
  const W x41413333 = x43433333 & x55557777;
  const W x4FF9FB37 = x0FF8EB24 | x41413333;
  const W x4FC2FBC2 = x003B00F5 ^ x4FF9FB37;
  out4 = out4 ^ ((x4FC2FBC2 & a2) ^ x271C52A7);
  const W x22222222 = a1 ^ x77777777;
  const W x16BCEE97 = x349ECCB5 ^ x22222222;
  const W x0F080B04 = a4 & x0FF8EB24;
  const W x19B4E593 = x16BCEE97 ^ x0F080B04;
  out1 = out1 ^ ((x0B01234A | a2) ^ x19B4E593);
  const W x5C5C5C5C = x1F1F6F6F ^ x43433333;
  const W x4448184C = andNot(x5C5C5C5C, x19B4E593);
  const W x2DDABE71 = x22225555 ^ x0FF8EB24;
  const W x6992A63D = x4448184C ^ x2DDABE71;
  out2 = out2 ^ ((x1F1F6F6F & a2) ^ x6992A63D);
}

template <typename W>
inline void box6(W a1, W a2, W a3, W a4, W a5, W a6, W& out1, W& out2, W& out3, W& out4) {
  const W x33CC33CC = a2 ^ a5;
  const W x3333FFFF = a2 | a6;
  const W x11115555 = a1 & x3333FFFF;
  const W x22DD6699 = x33CC33CC ^ x11115555;
  const W x22DD9966 = a6 ^ x22DD6699;
  const W x00220099 = andNot(a5, x22DD9966);
  const W x00551144 = a1 & x22DD9966;
  const W x33662277 = a2 ^ x00551144;
  const W x5A5A5A5A = a1 ^ a3;
  const W x7B7E7A7F = x33662277 | x5A5A5A5A;
  const W x59A31CE6 = x22DD6699 ^ x7B7E7A7F;
  const W x09030C06 = a3 & x59A31CE6;
  const W x09030000 = andNot(x09030C06, a6);
  const W x336622FF = x00220099 | x33662277;
  const W x3A6522FF = x09030000 ^ x336622FF;
  out4 = out4 ^ ((x3A6522FF & a4) ^ x59A31CE6);
  const W x484D494C = a2 ^ x7B7E7A7F;
  const W x0000B6B3 = andNot(a6, x484D494C);
  const W x0F0FB9BC = a3 ^ x0000B6B3;
  const W x00FC00F9 = andNot(a5, x09030C06);
  const W x0FFFB9FD = x0F0FB9BC | x00FC00F9;
  const W x5DF75DF7 = a1 | x59A31CE6;
  const W x116600F7 = x336622FF & x5DF75DF7;
  const W x1E69B94B = x0F0FB9BC ^ x116600F7;
  const W x1668B94B = andNot(x1E69B94B, x09030000);
  out3 = out3 ^ ((x00220099 | a4) ^ x1668B94B);
  const W x7B7B7B7B = a2 | x5A5A5A5A;
  const W x411E5984 = x3A6522FF ^ x7B7B7B7B;
  const W x1FFFFDFD = x11115555 | x0FFFB9FD;
  const W x5EE1A479 = x411E5984 ^ x1FFFFDFD;
  const W x3CB4DFD2 = x22DD6699 ^ x1E69B94B;
  const W x004B002D = andNot(a5, x3CB4DFD2);
  const W xB7B2B6B3 = ~x484D494C;
  const W xCCC9CDC8 = x7B7B7B7B ^ xB7B2B6B3;
  const W xCC82CDE5 = x004B002D ^ xCCC9CDC8;
  out2 = out2 ^ (andNot(xCC82CDE5, a4) ^ x5EE1A479);
  const W x0055EEBB = a6 ^ x00551144;
  const W x5A5AECE9 = a1 ^ x0F0FB9BC;
  const W x0050ECA9 = x0055EEBB & x5A5AECE9;
  const W xC5CAC1CE = x09030C06 ^ xCCC9CDC8;
  const W xC59A2D67 = x0050ECA9 ^ xC5CAC1CE;
  out1 = out1 ^ (andNot(x0FFFB9FD, a4) ^ xC59A2D67);
}

template <typename W>
inline void box7(W a1, W a2, W a3, W a4, W a5, W a6, W& out1, W& out2, W& out3, W& out4) {
  const W x0FF00FF0 = a4 ^ a5;
  const W x3CC33CC3 = a3 ^ x0FF00FF0;
  const W x00003CC3 = a6 & x3CC33CC3;
  const W x0F000F00 = a4 & x0FF00FF0;
  const W x5A555A55 = a2 ^ x0F000F00;
  const W x00001841 = x00003CC3 & x5A555A55;
  const W x00000F00 = a6 & x0F000F00;
  const W x33333C33 = a3 ^ x00000F00;
  const W x7B777E77 = x5A555A55 | x33333C33;
  const W x0FF0F00F = a6 ^ x0FF00FF0;
  const W x74878E78 = x7B777E77 ^ x0FF0F00F;
  out4 = out4 ^ (andNot(a1, x00001841) ^ x74878E78);
  const W x003C003C = andNot(a5, x3CC33CC3);
  const W x5A7D5A7D = x5A555A55 | x003C003C;
  const W x333300F0 = x00003CC3 ^ x33333C33;
  const W x694E5A8D = x5A7D5A7D ^ x333300F0;
  const W x0FF0CCCC = x00003CC3 ^ x0FF0F00F;
  const W x000F0303 = andNot(a4, x0FF0CCCC);
  const W x5A505854 = andNot(x5A555A55, x000F0303);
  const W x33CC000F = a5 ^ x333300F0;
  const W x699C585B = x5A505854 ^ x33CC000F;
  const W x7F878F78 = x0F000F00 | x74878E78;
  const W x21101013 = a3 & x699C585B;
  const W x7F979F7B = x7F878F78 | x21101013;
  const W x30030CC0 = andNot(x3CC33CC3, x0FF0F00F);
  const W x4F9493BB = x7F979F7B ^ x30030CC0;
  out1 = out1 ^ (andNot(x4F9493BB, a1) ^ x694E5A8D);
  const W x6F9CDBFB = x699C585B | x4F9493BB;
  const W x0000DBFB = a6 & x6F9CDBFB;
  const W x00005151 = a2 & x0000DBFB;
  const W x26DAC936 = x694E5A8D ^ x4F9493BB;
  const W x26DA9867 = x00005151 ^ x26DAC936;
  const W x21FF10FF = a5 | x21101013;
  const W x21FFCB04 = x0000DBFB ^ x21FF10FF;
  const W x2625C9C9 = a5 ^ x26DAC936;
  const W x27FFCBCD = x21FFCB04 | x2625C9C9;
  out3 = out3 ^ ((x27FFCBCD & a1) ^ x699C585B);
  const W x27FF1036 = x0000DBFB ^ x27FFCBCD;
  const W x27FF103E = x003C003C | x27FF1036;
  const W xB06B6C44 = ~x4F9493BB;
  const W x97947C7A = x27FF103E ^ xB06B6C44;
  out2 = out2 ^ (andNot(x97947C7A, a1) ^ x26DA9867);
}

template <typename W>
inline void box8(W a1, W a2, W a3, W a4, W a5, W a6, W& out1, W& out2, W& out3, W& out4) {
  const W x0C0C0C0C = andNot(a3, a2);
  const W x0000F0F0 = andNot(a5, a3);
  const W x00FFF00F = a4 ^ x0000F0F0;
  const W x00555005 = a1 & x00FFF00F;
  const W x00515001 = andNot(x00555005, x0C0C0C0C);
  const W x33000330 = andNot(a2, x00FFF00F);
  const W x77555775 = a1 | x33000330;
  const W x30303030 = andNot(a2, a3);
  const W x3030CFCF = a5 ^ x30303030;
  const W x30104745 = x77555775 & x3030CFCF;
  const W x30555745 = x00555005 | x30104745;
  const W xFF000FF0 = ~x00FFF00F;
  const W xCF1048B5 = x30104745 ^ xFF000FF0;
  const W x080A080A = andNot(a3, x77555775);
  const W xC71A40BF = xCF1048B5 ^ x080A080A;
  const W xCB164CB3 = x0C0C0C0C ^ xC71A40BF;
  out2 = out2 ^ ((x00515001 | a6) ^ xCB164CB3);
  const W x9E4319E6 = a1 ^ xCB164CB3;
  const W x000019E6 = a5 & x9E4319E6;
  const W xF429738C = a2 ^ xC71A40BF;
  const W xF4296A6A = x000019E6 ^ xF429738C;
  const W xC729695A = x33000330 ^ xF4296A6A;
  const W xC47C3D2F = x30555745 ^ xF4296A6A;
  const W xF77F3F3F = a2 | xC47C3D2F;
  const W x9E43E619 = a5 ^ x9E4319E6;
  const W x693CD926 = xF77F3F3F ^ x9E43E619;
  out3 = out3 ^ ((x30555745 & a6) ^ x693CD926);
  const W xF719A695 = x3030CFCF ^ xC729695A;
  const W xF4FF73FF = a4 | xF429738C;
  const W x03E6D56A = xF719A695 ^ xF4FF73FF;
  const W x56B3803F = a1 ^ x03E6D56A;
  out4 = out4 ^ ((x56B3803F & a6) ^ xC729695A);
  const W xF700A600 = andNot(xF719A695, a4);
  const W x61008000 = x693CD926 & xF700A600;
  const W x03B7856B = x00515001 ^ x03E6D56A;
  const W x62B7056B = x61008000 ^ x03B7856B;
  out1 = out1 ^ ((x62B7056B | a6) ^ xC729695A);
}

// ---------------------------------------------------------------------------

// One S-box of a round: its six expanded, keyed inputs from `source`, its
// four outputs XORed through P into `target`.
template <class W>
inline W keyBit(const Repeated<16>& entry) {
  return {W::Set::loadRepeated(entry)};
}

template <int Box, auto Circuit, typename W>
inline void applyBox(W* target, const W* source, const Repeated<16>* key) {
  constexpr int b = Box;
  Circuit(source[kExpansion.bit[b][0]] ^ keyBit<W>(key[6 * b + 0]),
          source[kExpansion.bit[b][1]] ^ keyBit<W>(key[6 * b + 1]),
          source[kExpansion.bit[b][2]] ^ keyBit<W>(key[6 * b + 2]),
          source[kExpansion.bit[b][3]] ^ keyBit<W>(key[6 * b + 3]),
          source[kExpansion.bit[b][4]] ^ keyBit<W>(key[6 * b + 4]),
          source[kExpansion.bit[b][5]] ^ keyBit<W>(key[6 * b + 5]), target[kBoxTargets.bit[4 * b + 0]],
          target[kBoxTargets.bit[4 * b + 1]], target[kBoxTargets.bit[4 * b + 2]], target[kBoxTargets.bit[4 * b + 3]]);
}

// target ^= f(source, round key): one DES round without the exchange of
// halves, which the caller gets by alternating the roles of the halves.
template <typename W>
inline void feistel(W* target, const W* source, const Repeated<16>* key) {
  applyBox<0, box1<W>>(target, source, key);
  applyBox<1, box2<W>>(target, source, key);
  applyBox<2, box3<W>>(target, source, key);
  applyBox<3, box4<W>>(target, source, key);
  applyBox<4, box5<W>>(target, source, key);
  applyBox<5, box6<W>>(target, source, key);
  applyBox<6, box7<W>>(target, source, key);
  applyBox<7, box8<W>>(target, source, key);
}

// The 64x64 bit-matrix transpose in every lane is six stages of swaps: stage
// D exchanges bit c + D of row i with bit c of row i + D wherever bit D of
// both i and c is clear. Each stage exchanges one bit of the row number
// with the same bit of the column number, so the stages commute and any
// order of all six transposes. They run in two passes over eight rows held
// in registers: stages 32, 16, 8 on rows i, i + 8, ..., i + 56, and stages
// 4, 2, 1 on rows 8j .. 8j + 7, which keeps the passes over memory to two.

// A vocabulary may offer its own exchange for a distance.
template <int D, typename W>
inline void swapPair(W& a, W& b) {
  using S = typename W::Set;
  if constexpr (requires { S::template exchange64<D>(a.v, b.v); }) {
    S::template exchange64<D>(a.v, b.v);
  } else {
    const W mask{S::set64(kTransposeMasks.forDistance[D])};
    const W t = (W{S::template shiftRight64<D>(a.v)} ^ b) & mask;
    b = b ^ t;
    a = a ^ W { S::template shiftLeft64<D>(t.v) };
  }
}

// Stage D on eight rows that lie `Step` rows apart.
template <int D, int Step, typename W>
inline void stageOfEight(W* r) {
  constexpr int apart = D / Step;
  for (int e = 0; e < 8; ++e)
    if ((e & apart) == 0) swapPair<D>(r[e], r[e + apart]);
}

template <typename W>
inline void farStages(W* r) {
  stageOfEight<32, 8>(r);
  stageOfEight<16, 8>(r);
  stageOfEight<8, 8>(r);
}

template <typename W>
inline void nearStages(W* r) {
  stageOfEight<4, 1>(r);
  stageOfEight<2, 1>(r);
  stageOfEight<1, 1>(r);
}

// Where each slice goes in the state of the rounds: words 0-31 are L (bit 1
// first) and 32-63 are R. This folds the initial permutation into the
// transpose. The final permutation, its inverse, then takes slice c from
// word kStateOfSlice[c] ^ 32: R16 into the slices L0 came from and L16
// into those of R0, which also makes the exchange of halves.
struct StateOfSlice {
  std::uint8_t word[64];
};
consteval StateOfSlice makeStateOfSlice() {
  StateOfSlice m{};
  for (int k = 0; k < 32; ++k) {
    m.word[kHalfSlices.left[k]] = static_cast<std::uint8_t>(k);
    m.word[kHalfSlices.right[k]] = static_cast<std::uint8_t>(32 + k);
  }
  return m;
}
inline constexpr StateOfSlice kStateOfSlice = makeStateOfSlice();

// Enciphers (or, with keys in decryption order, deciphers) `groups` groups
// of 8 x S::kBytes consecutive blocks in place. Row r of a group holds the
// S::kBytes / 8 blocks from S::kBytes / 8 * r on.
template <class S>
void runGroups(const DesSlicedKeys& keys, std::uint8_t* blocks, std::size_t groups) {
  using W = Bits<S>;
  constexpr std::size_t kRowBytes = S::kBytes;
  for (std::size_t g = 0; g < groups; ++g) {
    std::uint8_t* group = blocks + g * 64 * kRowBytes;
    W rows[64];
    W state[64];

    for (std::size_t i = 0; i < 8; ++i) {
      W r[8];
      for (std::size_t e = 0; e < 8; ++e) r[e] = W{S::load(group + (i + 8 * e) * kRowBytes)};
      farStages(r);
      for (std::size_t e = 0; e < 8; ++e) rows[i + 8 * e] = r[e];
    }
    for (std::size_t j = 0; j < 8; ++j) {
      W r[8];
      for (std::size_t e = 0; e < 8; ++e) r[e] = rows[8 * j + e];
      nearStages(r);
      for (std::size_t e = 0; e < 8; ++e) state[kStateOfSlice.word[8 * j + e]] = r[e];
    }

    W* left = state;
    W* right = state + 32;
    for (std::size_t r = 0; r < 16; r += 2) {
      feistel(left, right, keys.bits[r]);
      feistel(right, left, keys.bits[r + 1]);
    }

    for (std::size_t j = 0; j < 8; ++j) {
      W r[8];
      for (std::size_t e = 0; e < 8; ++e) r[e] = state[kStateOfSlice.word[8 * j + e] ^ 32];
      nearStages(r);
      for (std::size_t e = 0; e < 8; ++e) rows[8 * j + e] = r[e];
    }
    for (std::size_t i = 0; i < 8; ++i) {
      W r[8];
      for (std::size_t e = 0; e < 8; ++e) r[e] = rows[i + 8 * e];
      farStages(r);
      for (std::size_t e = 0; e < 8; ++e) S::store(group + (i + 8 * e) * kRowBytes, r[e].v);
    }
  }
}

}  // namespace qeb::des_bitslice
