// The OAuth bridge's two roles towards the app.
//
// The application delegate takes the authorization-flow-manager role: one weak, read-write property in
// which the bridge stores itself whenever it starts a flow. The bridge takes the flow-delegate role: it
// resumes the external user-agent flow it started last with a URL that came back to the app.
#pragma once

#include <memory>

#include "platform/foundation/Values.h"

class AuthorizationFlowManagerDelegate {
 public:
  virtual ~AuthorizationFlowManagerDelegate() = default;
  // Offers `url` to the flow started last; true when that flow took it and nobody else is to get it.
  virtual bool resumeExternalUserAgentFlowWithURL(const std::shared_ptr<NSURL>& url) = 0;
};

class AuthorizationFlowManager {
 public:
  virtual ~AuthorizationFlowManager() = default;
  // Held weakly: a live flow delegate or null, never a destroyed one.
  virtual std::shared_ptr<AuthorizationFlowManagerDelegate> authorizationFlowManagerDelegate() const = 0;
  virtual void setAuthorizationFlowManagerDelegate(const std::shared_ptr<AuthorizationFlowManagerDelegate>& delegate) = 0;
};
