#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/foundation/BinaryPropertyList.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/NSException.h"

using PropertyList::kMaxDepth;

namespace {
const RegisterClass<PlistUID> registerUID("PlistUID");

[[noreturn]] void refuse(const std::string& why) {
  NSException::raise(NSInvalidArgumentException, "data is not a usable property list: " + why);
}

struct PlistFree {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// --- Checking an XML list's nesting before the library reads it

// The deepest nesting of <array> and <dict> elements, skipping comments, CDATA sections and the prolog.
// Anything odd counts towards the depth rather than away from it, so the measure never falls short.
size_t xmlNesting(const std::vector<uint8_t>& bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  size_t depth = 0;
  size_t deepest = 0;
  size_t i = 0;
  auto startsWith = [&](size_t at, std::string_view what) { return text.substr(at, what.size()) == what; };
  while ((i = text.find('<', i)) != std::string_view::npos) {
    if (startsWith(i, "<!--")) {
      size_t end = text.find("-->", i + 4);
      i = end == std::string_view::npos ? text.size() : end + 3;
      continue;
    }
    if (startsWith(i, "<![CDATA[")) {
      size_t end = text.find("]]>", i + 9);
      i = end == std::string_view::npos ? text.size() : end + 3;
      continue;
    }
    size_t close = text.find('>', i);
    if (close == std::string_view::npos) break;
    std::string_view tag = text.substr(i + 1, close - i - 1);
    i = close + 1;
    bool closing = !tag.empty() && tag.front() == '/';
    if (closing) tag.remove_prefix(1);
    bool empty = !tag.empty() && tag.back() == '/';
    bool collection = tag.substr(0, 5) == "array" || tag.substr(0, 4) == "dict";
    if (!collection || empty) continue;
    if (closing) {
      if (depth > 0) --depth;
    } else {
      deepest = std::max(deepest, ++depth);
    }
  }
  return deepest;
}

// --- Library nodes to values and back

Id fromNode(plist_t node, size_t depth) {
  if (depth > kMaxDepth + 1) refuse("nested too deeply");
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return NSNumber::make(value != 0);
    }
    case PLIST_UINT: {
      // Eight-byte integers of the binary format are signed; the library hands them over unsigned.
      uint64_t value = 0;
      plist_get_uint_val(node, &value);
      return NSNumber::make(static_cast<int64_t>(value));
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return NSNumber::make(value);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      return NSString::make(std::string(text ? text : "", text ? length : 0));
    }
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(node, &length);
      const auto* begin = reinterpret_cast<const uint8_t*>(bytes);
      return NSData::make(std::vector<uint8_t>(begin, begin + (bytes ? length : 0)));
    }
    case PLIST_DATE: {
      int32_t seconds = 0;
      int32_t micro = 0;
      plist_get_date_val(node, &seconds, &micro);
      return std::make_shared<NSDate>(seconds + micro / 1e6);
    }
    case PLIST_UID: {
      uint64_t value = 0;
      plist_get_uid_val(node, &value);
      return std::make_shared<PlistUID>(value);
    }
    case PLIST_ARRAY: {
      std::vector<Id> items;
      items.reserve(plist_array_get_size(node));
      plist_array_iter iter = nullptr;
      plist_array_new_iter(node, &iter);
      std::unique_ptr<void, decltype(&free)> iterOwner(iter, &free);
      for (;;) {
        plist_t item = nullptr;
        plist_array_next_item(node, iter, &item);
        if (!item) break;
        items.push_back(fromNode(item, depth + 1));
      }
      return NSArray::make(std::move(items));
    }
    case PLIST_DICT: {
      // The XML form writes a UID as a dictionary of the one key "CF$UID" with an integer.
      if (plist_dict_get_size(node) == 1) {
        plist_t uid = plist_dict_get_item(node, "CF$UID");
        if (uid && plist_get_node_type(uid) == PLIST_UINT) {
          uint64_t value = 0;
          plist_get_uint_val(uid, &value);
          return std::make_shared<PlistUID>(value);
        }
      }
      NSDictionary::Entries entries;
      plist_dict_iter iter = nullptr;
      plist_dict_new_iter(node, &iter);
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iter, &key, &value);
        if (!value) {
          free(key);
          break;
        }
        std::unique_ptr<char, decltype(&free)> keyOwner(key, &free);
        entries.emplace_back(NSString::make(key ? key : ""), fromNode(value, depth + 1));
      }
      free(iter);
      return NSDictionary::make(std::move(entries));
    }
    default:
      refuse("unknown value type");
  }
}

plist_t toNode(const Id& value, size_t depth) {
  if (depth > kMaxDepth) NSException::raise(NSInvalidArgumentException, "property list nested too deeply");
  if (const auto* string = as<NSString>(value).get()) return plist_new_string(string->utf8().c_str());
  if (const auto* data = as<NSData>(value).get()) {
    return plist_new_data(reinterpret_cast<const char*>(data->bytes().data()), data->bytes().size());
  }
  if (const auto* number = as<NSNumber>(value).get()) {
    if (number->isBool()) return plist_new_bool(number->boolValue());
    if (std::holds_alternative<double>(number->value())) return plist_new_real(number->doubleValue());
    return plist_new_uint(static_cast<uint64_t>(number->longLongValue()));
  }
  if (const auto* date = as<NSDate>(value).get()) {
    double seconds = date->timeIntervalSinceReferenceDate();
    double whole = std::floor(seconds);
    // The library keeps a date's seconds in 32 bits.
    if (!(whole >= INT32_MIN && whole <= INT32_MAX)) {
      NSException::raise(NSInvalidArgumentException, "a property list cannot hold a date this far from 2001");
    }
    return plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>((seconds - whole) * 1e6));
  }
  if (const auto* uid = as<PlistUID>(value).get()) return plist_new_uid(uid->value());
  if (const auto* array = as<NSArray>(value).get()) {
    PlistPtr node(plist_new_array());
    for (const Id& item : array->objects()) plist_array_append_item(node.get(), toNode(item, depth + 1));
    return node.release();
  }
  if (const auto* dictionary = as<NSDictionary>(value).get()) {
    PlistPtr node(plist_new_dict());
    for (const auto& [key, item] : dictionary->entries()) {
      const std::string* text = stringValue(key);
      if (!text) NSException::raise(NSInvalidArgumentException, "property list dictionary key is not a string");
      plist_dict_set_item(node.get(), text->c_str(), toNode(item, depth + 1));
    }
    return node.release();
  }
  NSException::raise(NSInvalidArgumentException,
                     "a property list cannot hold " + (value ? "an object of class " + value->className() : "null"));
}
}  // namespace

bool PlistUID::isEqual(const Object& other) const {
  const auto* uid = dynamic_cast<const PlistUID*>(&other);
  return uid && uid->value_ == value_;
}

Id PropertyList::read(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) refuse("empty");
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), "bplist00", 8) == 0) return readBinary(bytes);
  if (bytes.size() > UINT32_MAX) refuse("too large");
  if (xmlNesting(bytes) > kMaxDepth) refuse("nested too deeply");
  plist_t root = nullptr;
  plist_from_xml(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &root);
  if (!root) refuse("unreadable");
  PlistPtr owner(root);
  return fromNode(root, 1);
}

std::vector<uint8_t> PropertyList::writeBinary(const Id& root) {
  PlistPtr node(toNode(root, 1));
  char* out = nullptr;
  uint32_t length = 0;
  plist_to_bin(node.get(), &out, &length);
  if (!out) NSException::raise(NSInternalInconsistencyException, "could not write the property list");
  std::vector<uint8_t> bytes(out, out + length);
  plist_to_bin_free(out);
  return bytes;
}

std::string PropertyList::writeXml(const Id& root) {
  PlistPtr node(toNode(root, 1));
  char* out = nullptr;
  uint32_t length = 0;
  plist_to_xml(node.get(), &out, &length);
  if (!out) NSException::raise(NSInternalInconsistencyException, "could not write the property list");
  std::string text(out, length);
  plist_to_xml_free(out);
  return text;
}
