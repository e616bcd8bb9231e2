/*
 * Keeps the one process-wide engagement instance behind a mutex and relays its presenter's
 * questions to the script. installDelegateIfNone reads the instance that initEngagement published,
 * so startObserving and subscribeToInAppMessages do nothing to a presenter before initEngagement
 * has run.
 */
#include "platform/sdk/engagement/EngagementBridge.h"

#include <mutex>

#include "platform/runtime/Trace.h"

namespace {
const RegisterModule<EngagementBridge> registerEngagementBridge("EngagementBridge");

struct BridgeState {
  std::mutex mutex;
  std::shared_ptr<Engagement> instance;
};
BridgeState& bridgeState() {
  // Allocated once and never freed, so the state stays usable for the whole life of the process.
  static auto* s = new BridgeState();
  return *s;
}
}  // namespace

class EngagementBridge::ScriptDelegate : public Object, public InAppMessagePresenterDelegate {
 public:
  explicit ScriptDelegate(EngagementBridge& bridge) : bridge_(bridge) {}
  InAppMessageDisplayChoice inAppMessageDisplayChoice(const std::shared_ptr<InAppMessagePresenter>&,
                                                      const std::shared_ptr<InAppMessage>& message) override {
    bridge_.sendEvent("inAppMessageReceived",
                      NSDictionary::make({{NSString::make("id"), NSString::make(message->identifier())}}));
    // The flag is read on each call, so a later subscribeToInAppMessages changes the answer for
    // messages still to come.
    return bridge_.showBySdk_ ? DisplayNow : Discard;
  }

 private:
  EngagementBridge& bridge_;  // the bridge owns this delegate
};

std::shared_ptr<Engagement> EngagementBridge::initEngagement(const std::shared_ptr<EngagementConfiguration>& configuration) {
  auto instance = std::make_shared<Engagement>(*configuration);
  // The presenter is attached before the instance is published under the lock, so
  // engagementInstance never returns it without one; a second call replaces the kept instance.
  instance->setInAppMessagePresenter(std::make_shared<InAppMessagePresenter>());
  std::lock_guard<std::mutex> lock(bridgeState().mutex);
  bridgeState().instance = instance;
  return instance;
}

std::shared_ptr<Engagement> EngagementBridge::engagementInstance() {
  std::lock_guard<std::mutex> lock(bridgeState().mutex);
  return bridgeState().instance;
}

std::vector<ExportedMethod> EngagementBridge::exportedMethods() {
  std::vector<ExportedMethod> methods = eventEmitterMethods();
  methods.push_back({"", "subscribeToInAppMessages:(BOOL)showBySdk", false, boolMethod(&EngagementBridge::subscribeToInAppMessages)});
  return methods;
}

void EngagementBridge::subscribeToInAppMessages(bool showBySdk) {
  // Set before installing, so this bridge's delegate answers with the new value from its next
  // message on.
  showBySdk_ = showBySdk;
  installDelegateIfNone();
}

void EngagementBridge::startObserving() {
  Trace::record("engagement", "bridge-start-observing");
  installDelegateIfNone();
}

void EngagementBridge::stopObserving() {
  Trace::record("engagement", "bridge-stop-observing");
  auto instance = engagementInstance();
  if (instance && instance->inAppMessagePresenter()) instance->inAppMessagePresenter()->setDelegate(nullptr);
}

void EngagementBridge::installDelegateIfNone() {
  auto instance = engagementInstance();
  if (!instance || !instance->inAppMessagePresenter()) return;
  auto presenter = instance->inAppMessagePresenter();
  if (presenter->delegate()) return;
  // The presenter holds its delegate weakly, so delegate_ is what keeps it alive; it is made once
  // and reused on every later install.
  if (!delegate_) delegate_ = std::make_shared<ScriptDelegate>(*this);
  presenter->setDelegate(delegate_);
}
