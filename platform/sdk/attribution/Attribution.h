// The attribution service: only its uninstall tracking, which needs the device token.
#pragma once

#include <memory>

#include "platform/foundation/Values.h"

class AttributionService : public Object {
 public:
  static std::shared_ptr<AttributionService> shared();
  void registerUninstall(const std::shared_ptr<NSData>& deviceToken);
};
