/*
 * Only traces what the script passes in: initialisation records the key and app identifier as
 * given, and the token records its bytes and object identity.
 */
#include "platform/sdk/supportchat/SupportChat.h"

#include "platform/foundation/ValueJson.h"

void SupportChatBridge::initialize(const Id& apiKey, const Id& appId) {
  Trace::record("support-chat", "initialize", Json{{"apiKey", toJson(apiKey)}, {"appId", toJson(appId)}});
}

void SupportChatBridge::setDeviceToken(const std::shared_ptr<NSData>& token) {
  Trace::record("support-chat", "device-token",
                Json{{"token", toJson(token)}, {"object", Trace::object(token.get())}});
}
