/*
 * Hashes dictionary keys for KeyIndex under a key drawn once per process from std::random_device,
 * using SipHash rounds: two for each 8-byte word and four to finish.
 */
#include "platform/foundation/KeyIndex.h"

#include <array>
#include <random>

uint64_t keyHash(std::string_view text) {
  static const std::array<uint64_t, 2> key = [] {
    std::random_device device;
    auto word = [&] { return uint64_t{device()} << 32 | device(); };
    return std::array<uint64_t, 2>{word(), word()};
  }();
  uint64_t v0 = key[0] ^ 0x736f6d6570736575;
  uint64_t v1 = key[1] ^ 0x646f72616e646f6d;
  uint64_t v2 = key[0] ^ 0x6c7967656e657261;
  uint64_t v3 = key[1] ^ 0x7465646279746573;
  auto rotl = [](uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
  auto round = [&] {
    v0 += v1;
    v1 = rotl(v1, 13) ^ v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16) ^ v2;
    v0 += v3;
    v3 = rotl(v3, 21) ^ v0;
    v2 += v1;
    v1 = rotl(v1, 17) ^ v2;
    v2 = rotl(v2, 32);
  };
  auto compress = [&](uint64_t word) {
    v3 ^= word;
    round();
    round();
    v0 ^= word;
  };
  uint64_t word = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes are packed little-endian into 64-bit words; a 10-byte key compresses bytes 0 to 7 as
    // one word, then bytes 8 and 9 with the length 10 in the top byte.
    word |= uint64_t{static_cast<uint8_t>(text[i])} << (8 * (i % 8));
    if (i % 8 == 7) {
      compress(word);
      word = 0;
    }
  }
  compress(word | uint64_t{text.size()} << 56);
  v2 ^= 0xff;
  for (int i = 0; i < 4; ++i) round();
  return v0 ^ v1 ^ v2 ^ v3;
}
