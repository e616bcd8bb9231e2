#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/foundation/XmlPropertyList.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/NSException.h"

using PropertyList::kMaxDepth;
using PropertyList::kMaxNodes;
using PropertyList::kMaxPayloadBytes;

namespace {
const RegisterClass<PlistUID> registerUID("PlistUID");

[[noreturn]] void refuse(const std::string& why) {
  NSException::raise(NSInvalidArgumentException, "data is not a usable property list: " + why);
}

struct PlistFree {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// --- Checking a binary list before the library reads it

// Walks the object graph of a binary list from its top object the way the library's reader does, and
// refuses it when the reader would go astray: anything out of bounds, a marker the reader does not know,
// a cycle, nesting deeper than kMaxDepth, or a tree (shared objects counted once per reference, as the
// reader copies them) with more than kMaxNodes values or kMaxPayloadBytes of text and data.
class BinaryCheck {
 public:
  explicit BinaryCheck(const std::vector<uint8_t>& bytes) : b_(bytes) {}

  void run() {
    const size_t n = b_.size();
    if (n < 8 + 1 + 1 + 32 || std::memcmp(b_.data(), "bplist00", 8) != 0) refuse("bad header");
    const size_t trailer = n - 32;
    offsetSize_ = b_[trailer + 6];
    refSize_ = b_[trailer + 7];
    uint64_t count = be(trailer + 8, 8);
    uint64_t top = be(trailer + 16, 8);
    uint64_t table = be(trailer + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) refuse("bad trailer");
    if (count == 0 || top >= count) refuse("bad trailer");
    if (table < 8 || table > trailer || count > (trailer - table) / offsetSize_) refuse("bad offset table");
    objectsEnd_ = table;
    count_ = count;
    offsets_.resize(count);
    for (uint64_t i = 0; i < count; ++i) {
      offsets_[i] = be(table + i * offsetSize_, offsetSize_);
      if (offsets_[i] < 8 || offsets_[i] >= objectsEnd_) refuse("object offset out of range");
    }
    state_.assign(count, State{});
    visit(top, 1);
  }

 private:
  struct State {
    uint8_t mark = 0;  // 0 unseen, 1 on the current path, 2 measured
    bool goodKey = false;
    uint64_t nodes = 0;
    uint64_t payload = 0;
  };
  struct Shape {
    uint8_t type = 0;
    uint64_t payload = 0;    // bytes of text or data that the object turns into
    uint64_t content = 0;    // where the text or data starts
    uint64_t length = 0;     // its length in bytes
    size_t refs = 0;         // where its references start
    uint64_t refCount = 0;   // keys then values for a dictionary
  };

  uint64_t be(size_t pos, size_t width) const {
    uint64_t value = 0;
    for (size_t k = 0; k < width; ++k) value = (value << 8) | b_[pos + k];
    return value;
  }

  void need(uint64_t pos, uint64_t length) const {
    if (pos > objectsEnd_ || length > objectsEnd_ - pos) refuse("object runs past its end");
  }

  Shape shape(uint64_t index) const {
    uint64_t pos = offsets_[index];
    const uint8_t marker = b_[pos];
    const uint8_t info = marker & 0x0F;
    Shape s;
    s.type = marker >> 4;
    ++pos;
    // The length of a data, string or collection object: the low nibble, or an integer object after it.
    auto length = [&]() -> uint64_t {
      if (info != 0x0F) return info;
      need(pos, 1);
      uint8_t intMarker = b_[pos];
      if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3) refuse("bad length");
      size_t width = size_t{1} << (intMarker & 0x0F);
      need(pos + 1, width);
      uint64_t value = be(pos + 1, width);
      pos += 1 + width;
      return value;
    };
    switch (s.type) {
      case 0x0:
        if (info != 0x8 && info != 0x9) refuse("unknown marker");
        break;
      case 0x1:
        if (info > 4) refuse("bad integer");
        need(pos, uint64_t{1} << info);
        break;
      case 0x2:
        if (info != 2 && info != 3) refuse("bad real");
        need(pos, uint64_t{1} << info);
        break;
      case 0x3:
        if (info != 3) refuse("bad date");
        need(pos, 8);
        break;
      case 0x4:
      case 0x5: {
        uint64_t len = length();
        need(pos, len);
        s.payload = len;
        s.content = pos;
        s.length = len;
        break;
      }
      case 0x6: {
        uint64_t len = length();
        if (len > (objectsEnd_ - pos) / 2) refuse("object runs past its end");
        s.payload = len * 3;  // each UTF-16 unit becomes at most three bytes of UTF-8
        s.content = pos;
        s.length = len * 2;
        break;
      }
      case 0x8:
        if (info != 0 && info != 1 && info != 3 && info != 7) refuse("bad UID");
        need(pos, info + 1);
        break;
      case 0xA:
      case 0xD: {
        uint64_t len = length();
        uint64_t refs = s.type == 0xD ? 2 : 1;
        if (len > (objectsEnd_ - pos) / refSize_ / refs) refuse("object runs past its end");
        s.refs = pos;
        s.refCount = len * refs;
        break;
      }
      default:
        refuse("unknown marker");
    }
    return s;
  }

  // A key must be a string without NUL characters: the library aborts on a key that it cannot give back
  // as a C string. Each key object is checked once, however often it is used.
  void checkKey(uint64_t index) {
    if (state_[index].goodKey) return;
    Shape key = shape(index);
    if (key.type != 0x5 && key.type != 0x6) refuse("dictionary key is not a string");
    const size_t unit = key.type == 0x6 ? 2 : 1;
    for (uint64_t at = 0; at < key.length; at += unit) {
      if (b_[key.content + at] == 0 && (unit == 1 || b_[key.content + at + 1] == 0)) refuse("NUL in a key");
    }
    state_[index].goodKey = true;
  }

  void visit(uint64_t index, size_t depth) {
    State& here = state_[index];
    if (here.mark == 2) return;
    if (here.mark == 1) refuse("an object contains itself");
    if (depth > kMaxDepth) refuse("nested too deeply");
    here.mark = 1;
    Shape s = shape(index);
    uint64_t nodes = 1;
    uint64_t payload = s.payload;
    for (uint64_t k = 0; k < s.refCount; ++k) {
      uint64_t child = be(s.refs + k * refSize_, refSize_);
      if (child >= count_) refuse("reference out of range");
      if (s.type == 0xD && k < s.refCount / 2) checkKey(child);
      visit(child, depth + 1);
      // Both sums stay far below overflow: each is refused as soon as it passes its limit.
      nodes += state_[child].nodes;
      payload += state_[child].payload;
      if (nodes > kMaxNodes) refuse("too many values");
      if (payload > kMaxPayloadBytes) refuse("too much text and data");
    }
    State& done = state_[index];
    done.mark = 2;
    done.nodes = nodes;
    done.payload = payload;
  }

  const std::vector<uint8_t>& b_;
  uint8_t offsetSize_ = 0;
  uint8_t refSize_ = 0;
  uint64_t count_ = 0;
  uint64_t objectsEnd_ = 0;
  std::vector<uint64_t> offsets_;
  std::vector<State> state_;
};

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
  if (bytes.empty() || bytes.size() > UINT32_MAX) refuse("empty or too large");
  const bool binary = bytes.size() >= 8 && std::memcmp(bytes.data(), "bplist00", 8) == 0;
  if (!binary) return readXml(bytes);
  BinaryCheck(bytes).run();
  plist_t root = nullptr;
  const auto* text = reinterpret_cast<const char*>(bytes.data());
  const auto length = static_cast<uint32_t>(bytes.size());
  plist_from_bin(text, length, &root);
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
