/*
 * Decoding and encoding use the same keys for the same fields, so a record written by
 * encodeWithCoder decodes back into the same four fields. The runtime registration lets the
 * unarchiver construct the class by its stored name.
 */
#include "ios/modules/Identity.h"

#include "platform/runtime/ClassRegistry.h"

namespace {
const RegisterClass<Identity> registerIdentity("Identity");
}  // namespace

Id Identity::initWithCoder(NSCoder& coder) {
  setEmail(coder.decodeObjectForKey("email"));
  setSessionToken(coder.decodeObjectForKey("sessionToken"));
  setObjectId(coder.decodeObjectForKey("userId"));
  setAccountId(coder.decodeObjectForKey("accountId"));
  return shared_from_this();
}

void Identity::encodeWithCoder(NSCoder& coder) const {
  coder.encodeObjectForKey(email_, "email");
  coder.encodeObjectForKey(sessionToken_, "sessionToken");
  coder.encodeObjectForKey(objectId_, "userId");
  coder.encodeObjectForKey(accountId_, "accountId");
}
