// The support-chat service's script bridge: initialisation and the device token.
//
// Not modelled: conversations, user registration, the messenger UI.
#pragma once

#include "platform/foundation/Values.h"

class SupportChatBridge {
 public:
  // Initialises the service with its API key and app identifier, passed on as received (null included).
  static void initialize(const Id& apiKey, const Id& appId);
  // The device token for the service's push messages.
  static void setDeviceToken(const std::shared_ptr<NSData>& token);
};
