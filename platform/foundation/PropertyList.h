// Property lists in the platform's published formats: XML ("<?xml ... <plist>") and binary ("bplist00"),
// written through libplist; read through libplist (binary) and our own streaming reader (XML, XmlPropertyList.h).
//
// Reading gives Foundation values: dictionaries, arrays, strings, data, numbers (booleans, integers,
// reals), dates, and PlistUID for the binary format's UID objects and for the XML form's {"CF$UID": n}.
// Bad input raises NSException; reading never crashes, hangs or exhausts the stack on input.
//
// Reading is bounded, because the library's readers are not: before the bytes reach the library, a binary
// list is checked object by object (trailer, offset table, markers, lengths, references, cycles), and the
// tree that the library would build from it (shared references copied out) is measured; an XML list has its own
// reader, bounded in depth only. A list deeper than kMaxDepth, with more than kMaxNodes values once expanded, or
// with more than kMaxPayloadBytes of string and data text once expanded, is refused. Those limits keep any
// input of a megabyte or less under 64 MiB and well under a second.
//
// Not modelled: integers above INT64_MAX (read as their two's-complement int64), strings with NUL
// characters on writing (cut at the first NUL), sets and the binary null value, OpenStep and JSON forms.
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
inline constexpr uint64_t kMaxNodes = 200'000;
inline constexpr uint64_t kMaxPayloadBytes = 8u << 20;

// The root value of a property list in either format. Raises NSException when the bytes are not one, or
// when the list exceeds the limits above.
Id read(const std::vector<uint8_t>& bytes);
// The property list of `root` in binary or XML form. Raises NSException for a value that a property
// list cannot hold (null, an object of another class, a dictionary key that is no string) and for nesting
// deeper than kMaxDepth.
std::vector<uint8_t> writeBinary(const Id& root);
std::string writeXml(const Id& root);
}  // namespace PropertyList
