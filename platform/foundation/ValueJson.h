// Foundation values to JSON and back, for the trace and for the simulator's JSON arguments.
//
// To JSON: null and NSNull give null, strings give strings, numbers numbers (booleans true/false), data
// its lowercase hex text, dates their seconds since the reference date, URLs their absolute text,
// errors {"domain", "code"}, arrays and dictionaries (string keys; other keys by their JSON text) recurse.
// Any other object gives {"class": its class name}.
// From JSON: the reverse for null, booleans, numbers, strings, arrays and objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/KeyIndex.h"
#include "platform/foundation/Values.h"
#include "platform/runtime/Trace.h"

// Nesting of arrays and objects that JSON may have on its way into values (the simulator refuses deeper
// arguments while parsing them) and on its way out.
inline constexpr size_t kMaxJsonDepth = 512;

// What one conversion to JSON may produce. Values share objects, so a few bytes of archive can stand for
// a tree far larger than themselves; the conversion copies shared objects out and so must stop somewhere.
struct JsonBudget {
  size_t depth = kMaxJsonDepth;   // nesting of arrays and dictionaries
  uint64_t values = 250'000;      // JSON values produced
  uint64_t bytes = 32u << 20;     // text produced: strings, keys, data's hex
};

// The JSON of `value`. Raises NSInvalidArgumentException, having produced no more than the budget, when
// the value needs more than `budget`; raises nothing else.
Json toJson(const Id& value, const JsonBudget& budget = {});
// The values of `json`, which must be nested no deeper than kMaxJsonDepth.
Id fromJson(const Json& json);

// How an error message shows text that came from outside: as a JSON string literal, so quotes and control
// bytes are escaped as JSON escapes them and nothing raw reaches a terminal. Text longer than
// kQuotedPrefixBytes shows only that much of its start, cut between characters, with its whole length:
// "abc..." (12345678 bytes).
inline constexpr size_t kQuotedPrefixBytes = 64;
std::string quotedForMessage(std::string_view text);

// Builds a JSON object member by member in time linear in its size (the ordered object's own insertion
// searches all earlier keys). A later duplicate key replaces the earlier one's value in its place.
class JsonObjectBuilder {
 public:
  void reserve(size_t members);
  void set(std::string key, Json value);
  Json take() { return std::move(object_); }

 private:
  Json object_ = Json::object();
  KeyIndex places_;
};

// How the trace names a URL: its absolute text, or null.
inline Json urlJson(const std::shared_ptr<NSURL>& url) { return url ? Json(url->absoluteString()) : Json(nullptr); }
