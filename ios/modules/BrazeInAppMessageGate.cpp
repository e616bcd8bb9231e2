/*
 * Keeps the gate's presenter and delegate in one never-destroyed state object that installation,
 * the exported setter and the two accessors share. installOnBraze makes a new pair on every call,
 * so a second install replaces the first pair. The setter only changes the current delegate's flag
 * and, when enabling, asks the presenter to show its top held message.
 */
#include "ios/modules/BrazeInAppMessageGate.h"

#include "platform/script/NativeLog.h"

namespace {
const RegisterModule<BrazeInAppMessageGate> registerGate("BrazeInAppMessageGate");

// Where the script-side tooling reports the before-install warning from; kept stable for its users.
constexpr const char* kLogFile = "BrazeInAppMessageGate";
constexpr int kBeforeInstallLogLine = 60;

struct GateState {
  std::shared_ptr<InAppMessagePresenter> presenter;
  std::shared_ptr<BrazeInAppMessageGateDelegate> delegate;
};
GateState& gate() {
  static auto* state = new GateState();  // lives until the process ends
  return *state;
}
}  // namespace

void BrazeInAppMessageGate::installOnBraze(const std::shared_ptr<Engagement>& braze) {
  gate().presenter = std::make_shared<InAppMessagePresenter>();
  gate().delegate = std::make_shared<BrazeInAppMessageGateDelegate>();
  // Set explicitly, even though a new delegate already starts false.
  gate().delegate->setDisplayEnabled(false);
  gate().presenter->setDelegate(gate().delegate);
  if (braze) braze->setInAppMessagePresenter(gate().presenter);
}

std::vector<ExportedMethod> BrazeInAppMessageGate::exportedMethods() {
  return {{"", "setInAppMessagesEnabled:(BOOL)enabled", false, boolMethod(&BrazeInAppMessageGate::setInAppMessagesEnabled)}};
}

void BrazeInAppMessageGate::setInAppMessagesEnabled(bool enabled) {
  // A null delegate means no install has run; the presenter is null then too, so this early return
  // also keeps presentNext off a null pointer.
  if (!gate().delegate) {
    nativeLog(LogLevel::Warning, kLogFile, kBeforeInstallLogLine,
              "BrazeInAppMessageGate: setInAppMessagesEnabled called before install");
    return;
  }
  gate().delegate->setDisplayEnabled(enabled);
  // Disabling presents nothing; held messages wait for the next enable.
  if (enabled) gate().presenter->presentNext();
}

std::shared_ptr<InAppMessagePresenter> BrazeInAppMessageGate::gatePresenter() { return gate().presenter; }
std::shared_ptr<BrazeInAppMessageGateDelegate> BrazeInAppMessageGate::gateDelegate() { return gate().delegate; }
