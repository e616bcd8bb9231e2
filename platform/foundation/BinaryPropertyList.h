// Reading the binary form of property lists ("bplist00"): a header, the objects, an offset table and a
// 32-byte trailer, every object found through the table and referred to by its index.
//
// An object that is referred to more than once is read once and shared, as the platform reads it, so a
// list never costs more than its own bytes suggest: memory stays within a small multiple of the list's
// size (see the README for the measured figures) and time is linear in it.
//
// Refused with NSException: anything out of bounds, a marker this reader does not know (sets, null, fill), a
// dictionary key that is not a string, a cycle, a value nested deeper than PropertyList::kMaxDepth (its
// height, the arrays and dictionaries on its longest path, is counted whatever path reaches it, so a value
// shared at a shallow place counts as tall as it is), an integer that no 64-bit integer holds, and objects
// that claim more bytes than the list holds (objects that overlap or share their bytes through duplicated
// offsets, which no writer produces and which would multiply the cost of reading).
//
// Text always comes out as valid UTF-8: an ASCII string's bytes of 0x80 and above, and a UTF-16 string's
// unpaired surrogates, each become U+FFFD. A later duplicate key of a dictionary replaces the earlier
// key's value in the earlier key's place. Integers are read as int64, and those from 2^63 to 2^64-1
// (which writers store in sixteen bytes) as uint64.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/runtime/Object.h"

namespace PropertyList {
// The root value of a binary list whose bytes start with "bplist00". Raises NSException as above.
Id readBinary(const std::vector<uint8_t>& bytes);
}  // namespace PropertyList
