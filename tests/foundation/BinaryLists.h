// Binary property lists built byte by byte, for the tests: they can hold what no well-behaved writer
// produces, or what no writer here can write (values nested or shared deeper than it goes).
#pragma once

#include <cstdint>
#include <vector>

#include "tests/foundation/TestFiles.h"

namespace testfiles {

// Appends `value` as `width` big-endian bytes.
inline void appendBigEndian(std::vector<uint8_t>& out, uint64_t value, int width) {
  for (int k = width - 1; k >= 0; --k) out.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

// A binary property list from hand-made object bytes: `offsets` index into `objects` (the bytes after
// the header), references are `refSize` wide and offsets `offsetSize`.
inline std::vector<uint8_t> binaryListAt(const std::vector<uint8_t>& objects, const std::vector<uint64_t>& offsets,
                                         uint64_t top, int refSize, int offsetSize = 4) {
  std::vector<uint8_t> out = bytesOf("bplist00");
  out.insert(out.end(), objects.begin(), objects.end());
  uint64_t table = out.size();
  for (uint64_t offset : offsets) appendBigEndian(out, 8 + offset, offsetSize);
  out.insert(out.end(), 6, 0);
  out.push_back(static_cast<uint8_t>(offsetSize));
  out.push_back(static_cast<uint8_t>(refSize));
  appendBigEndian(out, offsets.size(), 8);
  appendBigEndian(out, top, 8);
  appendBigEndian(out, table, 8);
  return out;
}

// The same, with the objects laid out one after the other.
inline std::vector<uint8_t> binaryList(const std::vector<std::vector<uint8_t>>& objects, uint64_t top,
                                       int refSize) {
  std::vector<uint8_t> bytes;
  std::vector<uint64_t> offsets;
  for (const auto& object : objects) {
    offsets.push_back(bytes.size());
    bytes.insert(bytes.end(), object.begin(), object.end());
  }
  return binaryListAt(bytes, offsets, top, refSize);
}

// An object's marker with its count: in the marker's low four bits below 15, otherwise as an eight-byte
// integer object after it.
inline std::vector<uint8_t> markerWithCount(uint8_t marker, uint64_t count) {
  if (count < 15) return {static_cast<uint8_t>(marker | count)};
  std::vector<uint8_t> out{static_cast<uint8_t>(marker | 0x0F), 0x13};
  appendBigEndian(out, count, 8);
  return out;
}

// An array object of the given references.
inline std::vector<uint8_t> arrayObject(const std::vector<uint64_t>& refs, int refSize) {
  std::vector<uint8_t> out = markerWithCount(0xA0, refs.size());
  for (uint64_t ref : refs) appendBigEndian(out, ref, refSize);
  return out;
}

}  // namespace testfiles
