// Property lists in the platform's published formats: XML ("<?xml ... <plist>") and binary ("bplist00"),
// written through libplist, read by our own readers (BinaryPropertyList.h, XmlPropertyList.h).
//
// Reading gives Foundation values: dictionaries, arrays, strings, data, numbers (booleans, integers,
// reals), dates, and PlistUID for the binary format's UID objects and for the XML form's {"CF$UID": n}.
// Bad input raises NSException, and so does a list that memory cannot hold; reading never crashes, hangs
// or exhausts the stack on input.
//
// Reading is bounded by the input's size, never by a fixed limit: time and memory are linear in it. The
// binary reader shares an object referred to more than once instead of copying it; the XML reader streams.
// Nesting counts the arrays and dictionaries on a path, as JSON does (a string, number or other value inside
// the innermost adds no level): a value nested deeper than kMaxDepth is refused in either form and on
// writing, so whatever is read converts to JSON (ValueJson.h) and is written back. Integers from INT64_MIN to
// UINT64_MAX are read as they are (int64, or uint64 above INT64_MAX); any other integer is refused.
//
// Not modelled: writing integers above INT64_MAX (refused), strings with NUL characters on writing (cut
// at the first NUL), sets and the binary null value, OpenStep and JSON forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Values.h"

// A UID object of a property list: the reference type of keyed archives.
class PlistUID : public Object {
 public:
  PlistUID() = default;
  explicit PlistUID(uint64_t value) : value_(value) {}
  uint64_t value() const { return value_; }
  bool isEqual(const Object& other) const override;

 private:
  uint64_t value_ = 0;
};

namespace PropertyList {
inline constexpr size_t kMaxDepth = 512;

// The root value of a property list in either format. Raises NSException when the bytes are not one,
// when the list is nested too deeply, or when memory runs out while it is read.
Id read(const std::vector<uint8_t>& bytes);
// For the readers of either form: raises the one exception that a refused list gives,
// NSInvalidArgumentException "data is not a usable property list: <why>".
[[noreturn]] void refuse(const std::string& why);

// The property list of `root` in binary or XML form. Raises NSException for a value that a property
// list cannot hold (null, an object of another class, a dictionary key that is no string) and for nesting
// deeper than kMaxDepth.
std::vector<uint8_t> writeBinary(const Id& root);
std::string writeXml(const Id& root);
}  // namespace PropertyList
