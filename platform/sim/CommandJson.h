// The JSON argument of a simulator command (`push`, `tap`, `foreground`, `call`).
//
// Parsing never recurses and takes time linear in the text. An argument must fit what the app will
// convert back to JSON when it traces or hands on the value (JsonBudget in ValueJson.h): nesting deeper
// than kMaxJsonDepth, more values or more text than the budget allows are refused while parsing, before
// anything is built from them. A later duplicate key of an object replaces the earlier one's value.
#pragma once

#include <string>
#include <string_view>

#include "platform/runtime/Trace.h"

namespace sim {
// Parses `text` into `value`. Returns "" on success, otherwise why the text was refused.
std::string parseCommandJson(std::string_view text, Json& value);
}  // namespace sim
