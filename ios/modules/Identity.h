// Identity: the earlier native app's signed-in user, kept as a keyed archive in the standard user defaults
// under "cached-identity". This app only reads it back (Migration); it never writes one.
//
// Registered with the runtime under exactly "Identity", the name the archive stores. The four fields hold
// whatever object the archive had under their keys, unchecked: they are declared strings, but the format
// does not restrict what a key holds, so a number passes through as a number.
//
// Archive keys: email "email", objectId "userId" (not "objectId"), sessionToken "sessionToken",
// accountId "accountId". A key missing from the archive leaves its field null.
//
// Not modelled: secure coding (the record decodes its fields untyped, so only a plain unarchiver reads it).
#pragma once

#include "platform/foundation/NSCoder.h"
#include "platform/runtime/Object.h"

class Identity : public Object, public NSCoding {
 public:
  const Id& email() const { return email_; }
  void setEmail(Id value) { email_ = std::move(value); }
  const Id& objectId() const { return objectId_; }
  void setObjectId(Id value) { objectId_ = std::move(value); }
  const Id& sessionToken() const { return sessionToken_; }
  void setSessionToken(Id value) { sessionToken_ = std::move(value); }
  const Id& accountId() const { return accountId_; }
  void setAccountId(Id value) { accountId_ = std::move(value); }

  // Decodes "email", "sessionToken", "userId", "accountId", in that order; returns this record.
  Id initWithCoder(NSCoder& coder) override;
  // Encodes the same keys in the same order; a null field is written as the null reference.
  void encodeWithCoder(NSCoder& coder) const override;

 private:
  Id email_;
  Id objectId_;
  Id sessionToken_;
  Id accountId_;
};
