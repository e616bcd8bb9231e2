// Migration's database backup: getDatabases and the two methods that serve it.
//
// getDatabases copies Quotewright.sqlite into backup.sqlite with SQLite's online backup (one step over all
// pages, never retried, no busy handler: a source locked by another connection fails the copy at once),
// then packs the copy and app.realm, those that are there, into a new backup.zip in the documents
// directory and resolves the archive's absolute path. Both legacy files stay untouched; app.realm is only
// tested for reachability and packed as it lies on disk, never opened as a database. Nothing is cached:
// the documents directory is asked for anew for every file name formed.
#include <sqlite3.h>

#include "ios/modules/Migration.h"
#include "platform/foundation/FileManager.h"
#include "platform/ziparchive/ZipArchive.h"

namespace {

// `directory` plus `name`; null when there is no directory (so the file counts as absent).
std::shared_ptr<NSURL> fileIn(const std::shared_ptr<NSURL>& directory, const char* name) {
  return directory ? directory->URLByAppendingPathComponent(name) : nullptr;
}

bool isReachable(const std::shared_ptr<NSURL>& url) { return url && url->checkResourceIsReachable(); }

}  // namespace

std::shared_ptr<NSURL> Migration::applicationDocumentsDirectory() {
  auto urls = NSFileManager::defaultManager()->URLsForDirectoryInDomains(NSDocumentDirectory, NSUserDomainMask);
  return urls.empty() ? nullptr : urls.back();
}

std::shared_ptr<NSString> Migration::backupSqliteDatabase(const std::shared_ptr<NSURL>& source) {
  if (!isReachable(source)) return nullptr;
  auto destination = fileIn(applicationDocumentsDirectory(), "backup.sqlite");
  if (!destination) return nullptr;
  std::string destinationPath = destination->path();

  // The destination is opened only once the source is. Every handle that sqlite3_open hands back is
  // closed, a failed open's too (closing null does nothing); source before destination.
  sqlite3* from = nullptr;
  sqlite3* to = nullptr;
  bool copied = sqlite3_open(source->path().c_str(), &from) == SQLITE_OK &&
                sqlite3_open(destinationPath.c_str(), &to) == SQLITE_OK;
  if (copied) {
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    copied = backup != nullptr && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
    if (backup != nullptr && sqlite3_backup_finish(backup) != SQLITE_OK) copied = false;
  }
  sqlite3_close(from);
  sqlite3_close(to);
  return copied ? NSString::make(destinationPath) : nullptr;
}

void Migration::getDatabasesWithResolverRejecter(PromiseResolveBlock resolve, PromiseRejectBlock) {
  answerGuarded(resolve, [this]() -> Id {
    std::shared_ptr<NSString> realmPath;
    auto realm = fileIn(applicationDocumentsDirectory(), "app.realm");
    if (isReachable(realm)) realmPath = NSString::make(realm->path());

    auto copyPath = backupSqliteDatabase(fileIn(applicationDocumentsDirectory(), "Quotewright.sqlite"));
    if (!copyPath && !realmPath) return nullptr;

    auto archive = fileIn(applicationDocumentsDirectory(), "backup.zip");
    if (!archive) return nullptr;
    std::vector<std::string> files;
    if (copyPath) files.push_back(copyPath->utf8());
    if (realmPath) files.push_back(realmPath->utf8());
    std::string archivePath = archive->path();
    if (!createZipArchive(archivePath, files)) return nullptr;
    return NSString::make(archivePath);
  });
}
