/*
 * Turns Foundation values into libplist nodes and lets libplist write them as binary or XML, and
 * reading picks the binary or XML reader by the first eight bytes. toNode walks a value
 * recursively and counts the arrays and dictionaries around each value, so writing refuses the
 * same nesting that reading refuses. Each container node is held in a PlistPtr while its children
 * are built, so a raise partway through frees the partial tree.
 */
#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "platform/foundation/BinaryPropertyList.h"
#include "platform/foundation/XmlPropertyList.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/NSException.h"

using PropertyList::kMaxDepth;

namespace {
// Makes PlistUID known to the ClassRegistry under that name at static initialisation.
const RegisterClass<PlistUID> registerUID("PlistUID");

// Deleter for library nodes; plist_free on a container also frees the children appended to it.
struct PlistFree {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// --- Values to library nodes

// Raises for an array or dictionary with `depth` of them around it already.
void checkRoomToNest(size_t depth) {
  // The root has depth 0, so with kMaxDepth 512 containers at depths 0 to 511 pass and a container
  // at depth 512 (the 513th level) raises.
  if (depth >= kMaxDepth) NSException::raise(NSInvalidArgumentException, "property list nested too deeply");
}

// `depth`: the arrays and dictionaries around `value`.
plist_t toNode(const Id& value, size_t depth) {
  if (const auto* string = as<NSString>(value).get()) return plist_new_string(string->utf8().c_str());
  if (const auto* data = as<NSData>(value).get()) {
    return plist_new_data(reinterpret_cast<const char*>(data->bytes().data()), data->bytes().size());
  }
  if (const auto* number = as<NSNumber>(value).get()) {
    // Checked before the storage kind so that a boolean number becomes a property-list boolean,
    // not an integer.
    if (number->isBool()) return plist_new_bool(number->boolValue());
    if (std::holds_alternative<double>(number->value())) return plist_new_real(number->doubleValue());
    // The library writes every integer as a signed 64-bit one, so it would write these as negative.
    if (const auto* wide = std::get_if<uint64_t>(&number->value()); wide && *wide > INT64_MAX) {
      NSException::raise(NSInvalidArgumentException, "a property list written here holds no integer above 2^63-1");
    }
    // A negative int64 keeps its bit pattern through the unsigned cast (-1 becomes
    // 0xFFFFFFFFFFFFFFFF), and the library writes it back as the signed value.
    return plist_new_uint(static_cast<uint64_t>(number->longLongValue()));
  }
  if (const auto* date = as<NSDate>(value).get()) {
    double seconds = date->timeIntervalSinceReferenceDate();
    // floor, not truncation, keeps the fraction in [0, 1): -1.25 gives whole -2 and 750000
    // microseconds. The negated range test also refuses NaN, because every comparison with NaN is
    // false.
    double whole = std::floor(seconds);
    // The library keeps a date's seconds in 32 bits.
    if (!(whole >= INT32_MIN && whole <= INT32_MAX)) {
      NSException::raise(NSInvalidArgumentException, "a property list cannot hold a date this far from 2001");
    }
    return plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>((seconds - whole) * 1e6));
  }
  if (const auto* uid = as<PlistUID>(value).get()) return plist_new_uid(uid->value());
  if (const auto* array = as<NSArray>(value).get()) {
    checkRoomToNest(depth);
    PlistPtr node(plist_new_array());
    // Each child is built one level deeper and appended to the node, so releasing the node at the
    // end hands over the whole subtree.
    for (const Id& item : array->objects()) plist_array_append_item(node.get(), toNode(item, depth + 1));
    return node.release();
  }
  if (const auto* dictionary = as<NSDictionary>(value).get()) {
    checkRoomToNest(depth);
    PlistPtr node(plist_new_dict());
    for (const auto& [key, item] : dictionary->entries()) {
      const std::string* text = stringValue(key);
      if (!text) NSException::raise(NSInvalidArgumentException, "property list dictionary key is not a string");
      plist_dict_set_item(node.get(), text->c_str(), toNode(item, depth + 1));
    }
    return node.release();
  }
  // Null, NSNull, URLs, errors and any class not matched above end here.
  NSException::raise(NSInvalidArgumentException,
                     "a property list cannot hold " + (value ? "an object of class " + value->className() : "null"));
}
}  // namespace

// Equal only to another PlistUID with the same value; an NSNumber holding that value is not equal.
bool PlistUID::isEqual(const Object& other) const {
  const auto* uid = dynamic_cast<const PlistUID*>(&other);
  return uid && uid->value_ == value_;
}

void PropertyList::refuse(const std::string& why) {
  NSException::raise(NSInvalidArgumentException, "data is not a usable property list: " + why);
}

Id PropertyList::read(const std::vector<uint8_t>& bytes) {
  // Empty input is refused before dispatch. Input shorter than eight bytes, or without the binary
  // magic, goes to the XML reader, which refuses what it cannot parse.
  if (bytes.empty()) refuse("empty");
  try {
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "bplist00", 8) == 0) return readBinary(bytes);
    return readXml(bytes);
  } catch (const std::bad_alloc&) {
    // What was read so far is released on the way here, so the refusal finds room.
    refuse("more than memory holds");
  }
}

std::vector<uint8_t> PropertyList::writeBinary(const Id& root) {
  // The node tree is freed on every path, including the raise when the library writes nothing. The
  // output buffer is copied and then released with the library's own free function.
  PlistPtr node(toNode(root, 0));
  char* out = nullptr;
  uint32_t length = 0;
  plist_to_bin(node.get(), &out, &length);
  if (!out) NSException::raise(NSInternalInconsistencyException, "could not write the property list");
  std::vector<uint8_t> bytes(out, out + length);
  plist_to_bin_free(out);
  return bytes;
}

std::string PropertyList::writeXml(const Id& root) {
  PlistPtr node(toNode(root, 0));
  char* out = nullptr;
  uint32_t length = 0;
  plist_to_xml(node.get(), &out, &length);
  if (!out) NSException::raise(NSInternalInconsistencyException, "could not write the property list");
  // Copied by length, not up to a NUL.
  std::string text(out, length);
  plist_to_xml_free(out);
  return text;
}
