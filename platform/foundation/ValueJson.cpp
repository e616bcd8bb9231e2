#include "platform/foundation/ValueJson.h"

Json toJson(const Id& value) {
  if (!value || as<NSNull>(value)) return nullptr;
  if (auto string = as<NSString>(value)) return string->utf8();
  if (auto number = as<NSNumber>(value)) {
    return std::visit([](auto v) { return Json(v); }, number->value());
  }
  if (auto data = as<NSData>(value)) return data->hex();
  if (auto date = as<NSDate>(value)) return date->timeIntervalSinceReferenceDate();
  if (auto url = as<NSURL>(value)) return url->absoluteString();
  if (auto error = as<NSError>(value)) return Json{{"domain", error->domain()}, {"code", error->code()}};
  if (auto array = as<NSArray>(value)) {
    Json list = Json::array();
    for (const Id& item : array->objects()) list.push_back(toJson(item));
    return list;
  }
  if (auto dictionary = as<NSDictionary>(value)) {
    Json object = Json::object();
    for (const auto& [key, item] : dictionary->entries()) {
      const std::string* text = stringValue(key);
      object[text ? *text : toJson(key).dump()] = toJson(item);
    }
    return object;
  }
  return Json{{"class", value->className()}};
}

Id fromJson(const Json& json) {
  switch (json.type()) {
    case Json::value_t::null:
      return nullptr;
    case Json::value_t::boolean:
      return NSNumber::make(json.get<bool>());
    case Json::value_t::number_integer:
      return NSNumber::make(json.get<int64_t>());
    case Json::value_t::number_unsigned:
      return NSNumber::make(json.get<uint64_t>());
    case Json::value_t::number_float:
      return NSNumber::make(json.get<double>());
    case Json::value_t::string:
      return NSString::make(json.get<std::string>());
    case Json::value_t::array: {
      std::vector<Id> items;
      for (const Json& item : json) items.push_back(item.is_null() ? Id(NSNull::null()) : fromJson(item));
      return NSArray::make(std::move(items));
    }
    case Json::value_t::object: {
      NSDictionary::Entries entries;
      for (const auto& [key, item] : json.items()) {
        entries.emplace_back(NSString::make(key), item.is_null() ? Id(NSNull::null()) : fromJson(item));
      }
      return NSDictionary::make(std::move(entries));
    }
    default:
      return nullptr;
  }
}
