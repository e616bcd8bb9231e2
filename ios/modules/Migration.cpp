#include "ios/modules/Migration.h"

#include "ios/modules/Identity.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/UserDefaults.h"

namespace {
const RegisterModule<Migration> registerMigration("Migration");

// The archived identity: whatever the plain unarchiver makes of "cached-identity". It raises when there
// is no archive there; a root of another class comes back as that object, which the callers refuse.
std::shared_ptr<Identity> cachedIdentity() {
  Id stored = NSUserDefaults::standardUserDefaults()->objectForKey("cached-identity");
  Id root = NSKeyedUnarchiver::unarchiveObjectWithData(stored);
  auto identity = as<Identity>(root);
  if (!identity) {
    // Reading a field of an object of another class raises on the device: no such method.
    NSException::raise(NSInvalidArgumentException, "cached-identity does not hold an Identity");
  }
  return identity;
}

Id key(const char* text) { return NSString::make(text); }
}  // namespace

std::string Migration::moduleName() { return ""; }

std::vector<ExportedMethod> Migration::exportedMethods() {
  return {
      {"getSessionToken", "getSessionTokenWithResolver:(PromiseResolveBlock)resolve rejecter:(PromiseRejectBlock)reject",
       false, promiseMethod(&Migration::getSessionTokenWithResolverRejecter)},
      {"getUserInfo", "getUserInfoWithResolver:(PromiseResolveBlock)resolve rejecter:(PromiseRejectBlock)reject",
       false, promiseMethod(&Migration::getUserInfoWithResolverRejecter)},
      {"getInstallationId",
       "getInstallationIdWithResolver:(PromiseResolveBlock)resolve rejecter:(PromiseRejectBlock)reject", false,
       promiseMethod(&Migration::getInstallationIdWithResolverRejecter)},
      {"getDatabases", "getDatabasesWithResolver:(PromiseResolveBlock)resolve rejecter:(PromiseRejectBlock)reject",
       false, promiseMethod(&Migration::getDatabasesWithResolverRejecter)},
  };
}

void Migration::getSessionTokenWithResolverRejecter(PromiseResolveBlock resolve, PromiseRejectBlock) {
  answerGuarded(resolve, [] {
    auto identity = cachedIdentity();
    Id sessionToken = identity->sessionToken();
    Id objectId = identity->objectId();
    Id accountId = identity->accountId();
    // Raises on a null field, so a record without one of the three answers null.
    return Id(NSDictionary::dictionaryWithObjectsForKeysCount({sessionToken, objectId, accountId},
                                                              {key("sessionToken"), key("objectId"), key("accountId")}));
  });
}

void Migration::getUserInfoWithResolverRejecter(PromiseResolveBlock resolve, PromiseRejectBlock) {
  answerGuarded(resolve, [] {
    auto identity = cachedIdentity();
    return Id(NSDictionary::dictionaryWithObjectsForKeysCount({identity->email()}, {key("email")}));
  });
}

void Migration::getInstallationIdWithResolverRejecter(PromiseResolveBlock resolve, PromiseRejectBlock) {
  answerGuarded(resolve, [] {
    std::string path = stringByExpandingTildeInPath("~/Library/Private Documents/Parse/installationId");
    return Id(NSString::stringWithContentsOfFileEncoding(path, NSString::NSUTF8StringEncoding));
  });
}
