// Property lists in the platform's published formats: XML ("<?xml ... <plist>") and binary ("bplist00").
//
// Reading gives Foundation values: dictionaries, arrays, strings, data, numbers (booleans, integers,
// reals), dates, and PlistUID for the binary format's UID objects (and the XML form's {"CF$UID": n}).
// Bad input raises NSException; reading never crashes on input.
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
// The root value of a property list in either format. Raises NSException when the bytes are not one.
Id read(const std::vector<uint8_t>& bytes);
// The property list of `root` in binary or XML form. Raises NSException for a value that a property
// list cannot hold (null, or an object of another class).
std::vector<uint8_t> writeBinary(const Id& root);
std::string writeXml(const Id& root);
}  // namespace PropertyList
