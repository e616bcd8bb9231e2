#include "ios/modules/Migration.h"

// The database backup is not built yet: the script is answered null.
void Migration::getDatabasesWithResolverRejecter(PromiseResolveBlock resolve, PromiseRejectBlock) {
  answerGuarded(resolve, [] { return Id(); });
}
