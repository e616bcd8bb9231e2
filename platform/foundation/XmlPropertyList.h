// Reading the XML form of a property list as a stream, over expat.
//
// readXml gives the root value of an XML property list: the one value inside the document's <plist> element,
// or the document element itself when that is a value. On success the caller owns a tree of fresh Foundation
// values: <dict> gives NSDictionary (entries in document order; a repeated key keeps its first position and
// takes the last value), <array> NSArray, <string> and <key> NSString, <data> NSData (base64; whitespace
// ignored, padding optional), <date> NSDate ("YYYY-MM-DDTHH:MM:SSZ" only), <integer> NSNumber int64 (decimal;
// values above INT64_MAX up to UINT64_MAX as uint64), <real> NSNumber double, <true/> and <false/> NSNumber
// bool (the process's two, NSNumber::boolean), and a <dict> of the one key "CF$UID" with a non-negative
// integer a PlistUID. On failure it raises NSException (NSInvalidArgumentException, "data is not a usable
// property list: <why>") and keeps nothing: for input that is not well-formed XML in a supported encoding
// (UTF-8, UTF-16, ISO-8859-1, US-ASCII), an unknown element, text where no value is, a key without a value or
// a value without a key, a value that its element cannot hold, or a bound below. Safe to call from any thread.
//
// Bounds: time and memory are linear in the input: the values read, one copy of the input inside the
// parser, and a constant. Nothing recurses over the input; <dict> and <array> nested deeper than
// PropertyList::kMaxDepth are refused as soon as the limit is passed. A document type declaration may name
// an external DTD, which is never loaded; one that declares an entity is refused, and so is a reference to
// an entity other than XML's own. Input of 2 GiB or more is refused.
//
// Not modelled: fractional seconds and time zones in dates, hexadecimal integers, reals beyond the range
// of a double, attributes (ignored), and writing (PropertyList::writeXml).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/runtime/Object.h"

namespace PropertyList {
Id readXml(const std::vector<uint8_t>& bytes);
}  // namespace PropertyList
