// Foundation values to JSON and back, for the trace and for the simulator's JSON arguments.
//
// To JSON: null and NSNull give null, strings give strings, numbers numbers (booleans true/false), data
// its lowercase hex text, dates their seconds since the reference date, URLs their absolute text,
// errors {"domain", "code"}, arrays and dictionaries (string keys; other keys by their JSON text) recurse.
// Any other object gives {"class": its class name}.
// From JSON: the reverse for null, booleans, numbers, strings, arrays and objects.
#pragma once

#include "platform/foundation/Values.h"
#include "platform/runtime/Trace.h"

Json toJson(const Id& value);
Id fromJson(const Json& json);

// How the trace names an object: its object number, or null.
inline Json objectNumberJson(const Object* object) { return object ? Json(object->objectNumber()) : Json(nullptr); }
