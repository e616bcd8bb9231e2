/*
 * Converts Foundation values to the JSON library's Json under a JsonBudget, and back. Converter
 * walks a value recursively and charges one value per node, plus the bytes of each string, key and
 * hex text, to running totals before it produces them. An object shared many times is therefore
 * charged each time it is reached, and the walk raises as soon as either total would pass the
 * budget. JsonObjectBuilder keeps object members in insertion order and uses a KeyIndex so that a
 * repeated key replaces in place. fromJson maps each JSON type back to a value.
 */
#include "platform/foundation/ValueJson.h"

#include <algorithm>

#include "platform/runtime/NSException.h"

namespace {
class Converter {
 public:
  explicit Converter(const JsonBudget& budget) : budget_(budget) {}

  Json convert(const Id& value, size_t depth) {
    // Charged first, so null and every scalar count as one value too.
    spend(1, 0);
    if (!value || as<NSNull>(value)) return nullptr;
    if (auto string = as<NSString>(value)) return text(string->utf8());
    if (auto number = as<NSNumber>(value)) {
      return std::visit([](auto v) { return Json(v); }, number->value());
    }
    if (auto data = as<NSData>(value)) {
      spend(0, 2 * data->bytes().size());
      return data->hex();
    }
    if (auto date = as<NSDate>(value)) return date->timeIntervalSinceReferenceDate();
    if (auto url = as<NSURL>(value)) return text(url->absoluteString());
    if (auto error = as<NSError>(value)) return Json{{"domain", text(error->domain())}, {"code", error->code()}};
    // Tested only after the scalar cases, so scalars pass at any depth; only an array or
    // dictionary at depth budget_.depth or deeper raises, the top-level container being at depth
    // 0.
    if (depth >= budget_.depth) over("nested too deeply");
    if (auto array = as<NSArray>(value)) {
      Json list = Json::array();
      // The reservation is capped by the values still unspent, so a huge count cannot force a
      // large allocation before spend refuses.
      list.get_ref<Json::array_t&>().reserve(std::min<uint64_t>(array->count(), budget_.values - values_));
      for (const Id& item : array->objects()) list.push_back(convert(item, depth + 1));
      return list;
    }
    if (auto dictionary = as<NSDictionary>(value)) {
      JsonObjectBuilder object;
      object.reserve(std::min<uint64_t>(dictionary->count(), budget_.values - values_));
      for (const auto& [key, item] : dictionary->entries()) {
        const std::string* keyText = stringValue(key);
        // A key that is no string is converted like any value (and charged for that), then dumped
        // to compact text with invalid UTF-8 replaced.
        std::string name =
            keyText ? *keyText : convert(key, depth + 1).dump(-1, ' ', false, Json::error_handler_t::replace);
        spend(0, name.size());
        object.set(std::move(name), convert(item, depth + 1));
      }
      return object.take();
    }
    return Json{{"class", value->className()}};
  }

 private:
  Json text(const std::string& value) {
    spend(0, value.size());
    return value;
  }

  void spend(uint64_t values, uint64_t bytes) {
    // Compares against what remains rather than adding to what was used, so the sum cannot
    // overflow. The totals never pass the budget, so the subtraction never wraps: with 249999 of
    // 250000 values used, spend(1, 0) succeeds and the next spend(1, 0) raises.
    if (values > budget_.values - values_ || bytes > budget_.bytes - bytes_) over("too large");
    values_ += values;
    bytes_ += bytes;
  }

  [[noreturn]] static void over(const std::string& why) {
    NSException::raise(NSInvalidArgumentException, "value cannot be converted to JSON: " + why);
  }

  const JsonBudget& budget_;
  uint64_t values_ = 0;
  uint64_t bytes_ = 0;
};
}  // namespace

void JsonObjectBuilder::reserve(size_t members) {
  // Reserves in the ordered object's underlying container, which set then appends to.
  static_cast<Json::object_t::Container&>(object_.get_ref<Json::object_t&>()).reserve(members);
}

void JsonObjectBuilder::set(std::string key, Json value) {
  // KeyIndex finds an earlier equal key, whose text the lambda supplies, and overwrites its value;
  // otherwise the member is appended.
  auto& members = static_cast<Json::object_t::Container&>(object_.get_ref<Json::object_t&>());
  places_.set(members, std::move(key), std::move(value),
              [](const std::string& name) -> const std::string& { return name; });
}

Json toJson(const Id& value, const JsonBudget& budget) { return Converter(budget).convert(value, 0); }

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
      // Values collections cannot hold null, so a JSON null inside an array or object becomes
      // NSNull, while a null at the top gives null.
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
    // The JSON library's binary and discarded kinds give null.
    default:
      return nullptr;
  }
}

std::string quotedForMessage(std::string_view text) {
  // The cut starts at 64 bytes and steps back while the byte at the cut is a continuation byte, so
  // it falls before a character's lead byte. If a two-byte character starts at byte 63, text[64]
  // is its continuation and the cut moves to 63.
  size_t shown = text.size();
  if (shown > kQuotedPrefixBytes) {
    shown = kQuotedPrefixBytes;
    while (shown > 0 && (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80) --shown;
  }
  std::string quoted = Json(std::string(text.substr(0, shown))).dump(-1, ' ', false, Json::error_handler_t::replace);
  if (shown < text.size()) {
    // Inserted before the closing quote of the JSON literal, so the ellipsis sits inside the
    // quotes.
    quoted.insert(quoted.size() - 1, "...");
    quoted += " (" + std::to_string(text.size()) + " bytes)";
  }
  return quoted;
}
