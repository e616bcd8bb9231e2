// Arbitrary bytes into the keyed unarchiver and the property-list reader behind the user defaults. Either
// may raise the platform's exception; anything else (a crash, a sanitizer report, a hang, running out of
// memory) is a finding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runtime/NSException.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  try {
    PropertyList::read(bytes);
  } catch (const NSException&) {
  }
  try {
    NSKeyedUnarchiver::unarchiveObjectWithData(NSData::make(std::move(bytes)));
  } catch (const NSException&) {
  }
  return 0;
}
