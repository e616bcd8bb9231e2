/*
 * Starts OAuth flows for the script and settles them from URLs the app receives. authorize records
 * a Flow and registers the bridge with the application delegate;
 * resumeExternalUserAgentFlowWithURL matches an incoming URL against that Flow's redirect and
 * resolves its promise at most once.
 */
#include "platform/sdk/oauth/OAuthBridge.h"

#include "platform/foundation/ValueJson.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/Trace.h"
#include "platform/uikit/UIKit.h"

namespace {
const RegisterModule<OAuthBridge> registerOAuthBridge("OAuthBridge");

bool isRedirect(const std::string& url, const std::string& redirect) {
  if (redirect.empty() || url.compare(0, redirect.size(), redirect) != 0) return false;
  return url.size() == redirect.size() || url[redirect.size()] == '?' || url[redirect.size()] == '#';
}
}  // namespace

std::vector<ExportedMethod> OAuthBridge::exportedMethods() {
  return {{"", "authorize:(NSString *)redirectUrl resolver:(PromiseResolveBlock)resolve rejecter:(PromiseRejectBlock)reject",
           false,
           [](BridgeModule& module, const std::vector<Id>& arguments, PromiseResolveBlock resolve, PromiseRejectBlock reject) {
             static_cast<OAuthBridge&>(module).authorize(stringArgument(arguments.at(0)), std::move(resolve),
                                                         std::move(reject));
           }}};
}

void OAuthBridge::authorize(const std::string& redirectURL, PromiseResolveBlock resolve, PromiseRejectBlock) {
  auto application = UIApplication::sharedApplication();
  auto delegate = application ? application->delegate() : nullptr;
  auto* manager = dynamic_cast<AuthorizationFlowManager*>(delegate.get());
  // Checked before anything is stored, so a raised exception leaves the previous flow and
  // registration as they were.
  if (!manager) {
    NSException::raise(NSInternalInconsistencyException,
                       "The application delegate must take the authorization flow manager role to start a flow");
  }
  // The manager keeps its flow delegate weakly, so it must be handed a shared pointer to the
  // bridge itself.
  auto self = std::static_pointer_cast<OAuthBridge>(shared_from_this());
  manager->setAuthorizationFlowManagerDelegate(self);
  std::shared_ptr<UIViewController> presenter = delegate->window() ? delegate->window()->rootViewController() : nullptr;
  // Replaces any earlier flow; only the one started last can take a URL.
  flow_ = std::make_unique<Flow>(Flow{redirectURL, std::move(resolve), false});
  Trace::record("oauth", "start",
                Json{{"bridge", Trace::object(this)},
                     {"redirect", redirectURL},
                     {"presentingFrom", Trace::object(presenter.get())}});
}

bool OAuthBridge::resumeExternalUserAgentFlowWithURL(const std::shared_ptr<NSURL>& url) {
  std::string text = url ? url->absoluteString() : std::string();
  bool taken = flow_ && !flow_->ended && url && isRedirect(text, flow_->redirect);
  Trace::record("oauth", "resume", Json{{"bridge", Trace::object(this)}, {"url", urlJson(url)}, {"result", taken}});
  if (!taken) return false;
  // Marked ended before resolving, so the same URL offered again is declined.
  flow_->ended = true;
  flow_->resolve(NSDictionary::make({{NSString::make("url"), NSString::make(text)}}));
  return true;
}
