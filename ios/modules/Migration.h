// Migration: the script-layer module through which the script bundle takes over what the earlier native
// app left in the sandbox: its archived sign-in identity, the installation identifier of its backend
// SDK, and its two databases packed into one zip archive.
//
// The module only reads the old data: it records nothing about having run and removes nothing, so the
// script may call any method at any time, any number of times. It names no method queue, so the script
// framework runs its methods one at a time on the shared serial module queue, never on the main thread.
//
// Every exported method answers through its resolve callback, with a value or with null, and never
// rejects (see answerGuarded).
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Values.h"
#include "platform/runtime/NSException.h"
#include "platform/script/Module.h"

class Migration : public BridgeModule {
 public:
  // Module protocol: an empty name (the module is reached as "Migration") and four promise methods.
  static std::string moduleName();
  static std::vector<ExportedMethod> exportedMethods();

  // Resolves {"sessionToken", "objectId", "accountId"} of the archived identity, or null.
  void getSessionTokenWithResolverRejecter(PromiseResolveBlock resolve, PromiseRejectBlock reject);
  // Resolves {"email"} of the archived identity, or null.
  void getUserInfoWithResolverRejecter(PromiseResolveBlock resolve, PromiseRejectBlock reject);
  // Resolves the text of ~/Library/Private Documents/Parse/installationId exactly as stored, or null.
  void getInstallationIdWithResolverRejecter(PromiseResolveBlock resolve, PromiseRejectBlock reject);
  // Copies Quotewright.sqlite to backup.sqlite, packs it and app.realm into backup.zip in the documents
  // directory and resolves the archive's absolute path, or null.
  void getDatabasesWithResolverRejecter(PromiseResolveBlock resolve, PromiseRejectBlock reject);

  // The user's documents directory (the last URL the file manager names), or null when it names none.
  std::shared_ptr<NSURL> applicationDocumentsDirectory();
  // Copies the SQLite database at `source` into backup.sqlite in the documents directory with the online
  // backup; the copy's absolute path, or null when the copy failed.
  std::shared_ptr<NSString> backupSqliteDatabase(const std::shared_ptr<NSURL>& source);

  // The answer rule of every exported method: `body` computes the result and the resolve callback is
  // called with it; any exception raised anywhere in that region (the resolve call included), a platform
  // exception or memory that runs out, is dropped unlogged and resolve is called again, with null. Reject
  // is never called.
  template <class Body>
  static void answerGuarded(const PromiseResolveBlock& resolve, Body&& body) {
    try {
      Id result = body();
      resolve(result);
    } catch (const std::exception&) {  // NSException is one too
      resolve(nullptr);
    }
  }
};
