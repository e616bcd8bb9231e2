// The presenter delegate of the in-app message gate: one flag that decides whether the engagement
// service's in-app messages are shown now (enabled) or put back on top of the held stack (disabled).
#pragma once

#include "platform/sdk/engagement/Engagement.h"

class BrazeInAppMessageGateDelegate : public Object, public InAppMessagePresenterDelegate {
 public:
  // False when the object is created.
  bool displayEnabled() const { return displayEnabled_; }
  void setDisplayEnabled(bool enabled) { displayEnabled_ = enabled; }

  // Show now while enabled, otherwise hold; the presenter and the message are not looked at.
  InAppMessageDisplayChoice inAppMessageDisplayChoice(const std::shared_ptr<InAppMessagePresenter>& presenter,
                                                      const std::shared_ptr<InAppMessage>& message) override;

 private:
  bool displayEnabled_ = false;
};
