/*
 * Registers the delegate class with the runtime and maps its single flag to the presenter's
 * display-now or display-later choice.
 */
#include "ios/modules/BrazeInAppMessageGateDelegate.h"

#include "platform/runtime/ClassRegistry.h"

namespace {
const RegisterClass<BrazeInAppMessageGateDelegate> registerGateDelegate("BrazeInAppMessageGateDelegate");
}

InAppMessageDisplayChoice BrazeInAppMessageGateDelegate::inAppMessageDisplayChoice(
    const std::shared_ptr<InAppMessagePresenter>&, const std::shared_ptr<InAppMessage>&) {
  return displayEnabled() ? DisplayNow : DisplayLater;
}
