// The engagement service's script bridge: creates the per-process instance for the app and relays the
// instance's in-app messages to the script.
//
// It installs a presenter delegate of its own only on a presenter that has none: when it starts
// observing (the script's first listener) and when the script subscribes to in-app messages. That
// delegate sends each message to the script as the event "inAppMessageReceived" and answers show now,
// or discard when the script asked to display messages itself. When the bridge stops observing (the last
// listener goes, or the module is invalidated while listened to) it clears the presenter's delegate,
// whoever installed it.
#pragma once

#include <memory>

#include "platform/script/EventEmitter.h"
#include "platform/sdk/engagement/Engagement.h"

class EngagementBridge : public EventEmitter {
 public:
  // Creates the instance from `configuration`, keeps it, gives it a new default presenter and returns it.
  static std::shared_ptr<Engagement> initEngagement(const std::shared_ptr<EngagementConfiguration>& configuration);
  // The instance created by initEngagement, or null.
  static std::shared_ptr<Engagement> engagementInstance();

  // Module protocol.
  static std::string moduleName() { return "EngagementBridge"; }
  static bool requiresMainQueueSetup() { return false; }
  static std::vector<ExportedMethod> exportedMethods();
  std::shared_ptr<DispatchQueue> methodQueue() const override { return DispatchQueue::main(); }

  // The script wants in-app messages: shown by the SDK (true) or only handed to the script (false).
  void subscribeToInAppMessages(bool showBySdk);

 protected:
  void startObserving() override;
  void stopObserving() override;

 private:
  class ScriptDelegate;
  void installDelegateIfNone();

  std::shared_ptr<ScriptDelegate> delegate_;
  bool showBySdk_ = true;
};
