// Arbitrary bytes into the property-list reader behind the user defaults and the keyed unarchiver, and
// what they give into the conversion that hands values to the script. Reading and converting may raise
// the platform's exception; anything else (a crash, a sanitizer report, a hang, running out of memory, or
// text that is not UTF-8, on which the strict dump below throws) is a finding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ValueJson.h"
#include "platform/runtime/NSException.h"

namespace {
// A budget far below the app's, so that each input stays small and quick; the limits work alike at any size.
const JsonBudget kBudget{64, 20'000, 1u << 20};

void convert(const Id& value) {
  try {
    toJson(value, kBudget).dump();
  } catch (const NSException&) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  try {
    convert(PropertyList::read(bytes));
  } catch (const NSException&) {
  }
  try {
    convert(NSKeyedUnarchiver::unarchiveObjectWithData(NSData::make(std::move(bytes))));
  } catch (const NSException&) {
  }
  return 0;
}
