#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <memory>

#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/NSException.h"

namespace {
const RegisterClass<PlistUID> registerUID("PlistUID");

struct PlistFree {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

Id fromNode(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return NSNumber::make(value != 0);
    }
    case PLIST_UINT: {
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
      uint32_t count = plist_array_get_size(node);
      for (uint32_t i = 0; i < count; ++i) items.push_back(fromNode(plist_array_get_item(node, i)));
      return NSArray::make(std::move(items));
    }
    case PLIST_DICT: {
      NSDictionary::Entries entries;
      plist_dict_iter iter = nullptr;
      plist_dict_new_iter(node, &iter);
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iter, &key, &value);
        if (!value) break;
        entries.emplace_back(NSString::make(key ? key : ""), fromNode(value));
        free(key);
      }
      free(iter);
      return NSDictionary::make(std::move(entries));
    }
    default:
      NSException::raise(NSInvalidArgumentException, "property list holds an unknown value type");
  }
}
}  // namespace

bool PlistUID::isEqual(const Object& other) const {
  const auto* uid = dynamic_cast<const PlistUID*>(&other);
  return uid && uid->value_ == value_;
}

Id PropertyList::read(const std::vector<uint8_t>& bytes) {
  if (bytes.empty() || bytes.size() > UINT32_MAX) {
    NSException::raise(NSInvalidArgumentException, "data is not a property list");
  }
  plist_t root = nullptr;
  plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &root);
  if (!root) NSException::raise(NSInvalidArgumentException, "data is not a property list");
  PlistPtr owner(root);
  return fromNode(root);
}

std::vector<uint8_t> PropertyList::writeBinary(const Id&) {
  NSException::raise(NSInternalInconsistencyException, "writing property lists is not available yet");
}

std::string PropertyList::writeXml(const Id&) {
  NSException::raise(NSInternalInconsistencyException, "writing property lists is not available yet");
}
