// BrazeInAppMessageGate: holds the engagement service's in-app messages back until the script layer
// says they may be shown.
//
// installOnBraze: (once, at launch) gives the engagement instance a new presenter whose delegate is the
// gate's delegate, starting in holding: every message about to be shown goes back on top of the
// presenter's held stack. The script's setInAppMessagesEnabled(true) lets messages through and presents
// the message then on top of the stack; false holds them again. Presenter and delegate are process-wide
// and live until the process ends.
//
// The engagement service's script bridge may later clear the presenter's delegate (when it stops
// observing); the gate then keeps changing its own detached delegate and never re-attaches it.
// Main thread only: the launch installs the gate there and the module's method queue is the main queue.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ios/modules/BrazeInAppMessageGateDelegate.h"
#include "platform/script/Module.h"
#include "platform/sdk/engagement/Engagement.h"

class BrazeInAppMessageGate : public BridgeModule {
 public:
  // Installs the gate on `braze` (null: the gate's objects are still made, but installed nowhere).
  static void installOnBraze(const std::shared_ptr<Engagement>& braze);

  // Module protocol: named after the class, runs on the main queue, needs no main-queue set-up.
  static std::string moduleName() { return ""; }
  static bool requiresMainQueueSetup() { return false; }
  static std::vector<ExportedMethod> exportedMethods();
  std::shared_ptr<DispatchQueue> methodQueue() const override { return DispatchQueue::main(); }

  // Exported as setInAppMessagesEnabled. Before installation it only logs a warning.
  void setInAppMessagesEnabled(bool enabled);

  // The gate's presenter and delegate (null before the first installation).
  static std::shared_ptr<InAppMessagePresenter> gatePresenter();
  static std::shared_ptr<BrazeInAppMessageGateDelegate> gateDelegate();
};
