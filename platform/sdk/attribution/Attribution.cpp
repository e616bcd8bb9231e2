/*
 * Traces uninstall registration with the device token's JSON form and the identity of its object.
 */
#include "platform/sdk/attribution/Attribution.h"

#include "platform/foundation/ValueJson.h"

std::shared_ptr<AttributionService> AttributionService::shared() {
  // One instance, made on first use and never destroyed.
  static auto* instance = new std::shared_ptr<AttributionService>(std::make_shared<AttributionService>());
  return *instance;
}

void AttributionService::registerUninstall(const std::shared_ptr<NSData>& deviceToken) {
  Trace::record("attribution", "register-uninstall",
                Json{{"token", toJson(deviceToken)},
                     {"object", Trace::object(deviceToken.get())}});
}
