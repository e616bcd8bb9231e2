// The OAuth bridge: runs sign-in and sign-out flows in an external user agent for the script.
//
// Starting a flow requires the application delegate to take the authorization-flow-manager role; without
// it the bridge raises NSException and starts nothing. With it, the bridge stores itself in the delegate's
// weak flow-delegate property (at every start, never clearing it), finds the delegate's window and root
// view controller to present from, and waits for the redirect. A URL that comes back to the app is offered
// to it: the flow started last takes it when the URL is its redirect (the redirect URL, possibly followed
// by a query or fragment), resolves the script's promise with {"url": ...} and ends; any other URL, or a
// URL after the flow has ended, is declined.
//
// Not modelled: the browser session, the token exchange, PKCE, discovery.
#pragma once

#include <memory>
#include <string>

#include "platform/script/Module.h"
#include "platform/sdk/oauth/AuthorizationFlowManager.h"

class OAuthBridge : public BridgeModule, public AuthorizationFlowManagerDelegate {
 public:
  // Module protocol.
  static std::string moduleName() { return "OAuthBridge"; }
  static std::vector<ExportedMethod> exportedMethods();
  std::shared_ptr<DispatchQueue> methodQueue() const override { return DispatchQueue::main(); }

  // Starts a flow whose redirect is `redirectURL`; `resolve` gets the URL the flow ends with. Raises
  // NSException when the application delegate does not take the authorization-flow-manager role.
  void authorize(const std::string& redirectURL, PromiseResolveBlock resolve, PromiseRejectBlock reject);

  bool resumeExternalUserAgentFlowWithURL(const std::shared_ptr<NSURL>& url) override;

 private:
  struct Flow {
    std::string redirect;
    PromiseResolveBlock resolve;
    bool ended = false;
  };
  std::unique_ptr<Flow> flow_;  // the flow started last
};
