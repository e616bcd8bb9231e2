/*
 * Tests Migration's getDatabasesWithResolverRejecter. The call copies the SQLite source in
 * Documents to backup.sqlite, packs that copy and app.realm into backup.zip, and resolves once
 * with the archive's path or with null. Each case builds a throwaway Container, whose home
 * directory the module reads, lays out the legacy files, and makes one call through getDatabases.
 * It then checks the answer, the archive's entries through the zip expectations, the copy's rows
 * as SQLite itself reads them, and that the legacy files are unchanged. The cases cover absent,
 * non-database, locked, WAL-mode and FIFO sources, unreadable realms, unwritable archives, a
 * missing Documents directory, repeated calls and a resolve that throws.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <new>

#include "ios/modules/Migration.h"
#include "platform/foundation/FileManager.h"
#include "platform/ziparchive/ZipArchive.h"
#include "tests/ziparchive/ZipExpect.h"

namespace fs = std::filesystem;

namespace {

using Connection = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

// sqlite3_open can hand back a handle even when it fails, so the handle is put under sqlite3_close
// before the result code is checked.
Connection openDatabase(const fs::path& path) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open(path.c_str(), &db);
  Connection connection(db, sqlite3_close);
  EXPECT_EQ(rc, SQLITE_OK) << path;
  return connection;
}

// On failure, the message reports the SQL together with SQLite's own error text. sqlite3_free does
// nothing when no error was set.
void exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << sql << ": " << (error ? error : "");
  sqlite3_free(error);
}

// Builds one INSERT for each id from first to first + count - 1, with a long customer text so the
// rows fill many pages. For example, insertEstimates(3, 1) inserts id 3, "Unit 3" and a total of
// 37.5.
std::string insertEstimates(int first, int count) {
  std::string sql;
  for (int i = first; i < first + count; ++i) {
    sql += "INSERT INTO estimates(id, customer, total) VALUES(" + std::to_string(i) + ", 'Customer " +
           std::to_string(i) + " Ltd, 12 Harbour Road, Unit " + std::to_string(i % 40) +
           ", Kitchen refit: labour, materials and disposal', " + std::to_string(i * 12.5) + ");";
  }
  return sql;
}

// All rows go in within one transaction, so the file holds all of them or none.
void createDatabase(const fs::path& path, int rows) {
  Connection db = openDatabase(path);
  exec(db.get(), "BEGIN; CREATE TABLE estimates(id INTEGER PRIMARY KEY, customer TEXT, total REAL);" +
                     insertEstimates(1, rows) + "COMMIT;");
}

// What SQLite itself reads from the database at `path`: the estimates, or "no database" / "no table".
std::string estimatesIn(const fs::path& path) {
  // Opening read-only means reading never creates or changes the file being checked.
  if (!fs::exists(path)) return "no database";
  sqlite3* raw = nullptr;
  Connection db(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK ? raw : nullptr,
                sqlite3_close);
  // When the open fails, the Connection was given null, so a handle the open may still have set in
  // raw is closed by hand.
  if (!db) {
    sqlite3_close(raw);
    return "no database";
  }
  sqlite3_stmt* statement = nullptr;
  std::string rows;
  // A file that SQLite cannot read as a database, or one without the estimates table, fails here
  // and gives "no table".
  if (sqlite3_prepare_v2(db.get(), "SELECT id, customer, total FROM estimates ORDER BY id", -1, &statement, nullptr) !=
      SQLITE_OK) {
    return "no table";
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    // Each row becomes "id|customer|total", with the total as std::to_string prints it, so 12.5
    // appears as 12.500000.
    rows += std::to_string(sqlite3_column_int(statement, 0)) + "|" +
            reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)) + "|" +
            std::to_string(sqlite3_column_double(statement, 2)) + "\n";
  }
  sqlite3_finalize(statement);
  // The table count joins the text, so a copy that kept an extra table, such as the "other" table
  // of an older backup.sqlite, differs from a fresh database with the same rows.
  int tables = 0;
  sqlite3_exec(
      db.get(), "SELECT count(*) FROM sqlite_master WHERE type = 'table'",
      [](void* out, int, char** values, char**) {
        *static_cast<int*>(out) = std::atoi(values[0]);
        return 0;
      },
      &tables, nullptr);
  return rows + "tables: " + std::to_string(tables);
}

// Opens in binary mode and truncates, so any earlier content is replaced.
void writeFile(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

// Gives 20008 bytes, an 8-byte header and 20000 filler bytes in which every seventh byte varies,
// so a byte comparison catches truncation or reordering.
std::string realmBytes() {
  std::string bytes("ODB1\0\0\x16\x01", 8);
  for (int i = 0; i < 20000; ++i) bytes += static_cast<char>(i % 7 == 0 ? i * 31 : 'a' + i % 26);
  return bytes;
}

// One app container as the earlier app left it, with the home directory pointing at it.
class Container {
 public:
  // The pid and the name keep each container's directory apart. Any leftover tree is removed
  // first, Documents is created, and the home directory is pointed at it.
  explicit Container(const std::string& name) {
    home_ = fs::temp_directory_path() / ("tf-migration-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(documents());
    setHomeDirectory(home_.string());
  }
  // Removes the whole tree, including any files the module wrote.
  ~Container() { fs::remove_all(home_); }
  // Copying is not allowed, so only one object removes the directory.
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;
  fs::path documents() const { return home_ / "Documents"; }
  fs::path file(const char* name) const { return documents() / name; }

 private:
  fs::path home_;
};

// The counts let a test check that there was exactly one resolve and no reject. value keeps the
// last resolved value.
struct Answer {
  int resolveCalls = 0;
  int rejectCalls = 0;
  Id value;
};

// The callbacks capture answer by reference. The results are read right after the call, so each
// resolve or reject must happen during getDatabasesWithResolverRejecter. The optional extra
// resolve runs after the value is recorded.
Answer getDatabases(const PromiseResolveBlock& also = nullptr) {
  auto migration = std::make_shared<Migration>();
  Answer answer;
  migration->getDatabasesWithResolverRejecter(
      [&](Id value) {
        ++answer.resolveCalls;
        answer.value = value;
        if (also) also(value);
      },
      [&](const std::string&, const std::string&, Id) { ++answer.rejectCalls; });
  return answer;
}

// A null answer reads as "null" and a non-string value as "(not a string)", so either stands out
// against an expected path.
std::string answerText(const Answer& answer) {
  if (!answer.value) return "null";
  const std::string* text = stringValue(answer.value);
  return text ? *text : "(not a string)";
}

// Each value is a way a legacy file can lie in Documents before the call.
enum class Realm { kAbsent, kFile, kDirectory, kFifo };
enum class Source { kAbsent, kDatabase, kNotADatabase, kLocked, kWal, kFifo };

// Enough rows for a few dozen pages, so a copy of only some pages shows.
constexpr int kRows = 1500;
// These rows stay only in the -wal file, so a complete copy holds kRows + kWalRows = 1507 rows.
constexpr int kWalRows = 7;

// Puts the SQLite source in place; the connection returned, when any, stays open through the call.
Connection prepareSource(const Container& c, Source source) {
  // The returned connection is empty unless a writer has to stay open through the call.
  fs::path path = c.file("Quotewright.sqlite");
  Connection none(nullptr, sqlite3_close);
  switch (source) {
    case Source::kAbsent:
      return none;
    case Source::kDatabase:
      createDatabase(path, kRows);
      return none;
    case Source::kNotADatabase:
      writeFile(path, std::string(4096, 'x'));
      return none;
    case Source::kLocked: {
      // An open write transaction holding the exclusive lock: a reader's one step gets SQLITE_BUSY.
      createDatabase(path, kRows);
      Connection writer = openDatabase(path);
      // The transaction is never committed, so the exclusive lock lasts until the returned
      // connection closes.
      exec(writer.get(), "BEGIN EXCLUSIVE;" + insertEstimates(kRows + 1, 1));
      return writer;
    }
    case Source::kWal: {
      // The newest rows stay in the -wal file: no automatic checkpoint, and the writer stays open.
      createDatabase(path, kRows);
      Connection writer = openDatabase(path);
      exec(writer.get(), "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;" + insertEstimates(kRows + 1, kWalRows));
      // A non-empty -wal file confirms that the new rows have not been checkpointed into the main
      // file.
      EXPECT_GT(fs::file_size(c.file("Quotewright.sqlite-wal")), 0u);
      return writer;
    }
    case Source::kFifo:
      // No writer ever opens it: a reader that opens it for reading only waits for ever.
      EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
      return none;
  }
  return none;
}

// Builds a fresh database with the same rows in a scratch file and reads it the same way, so the
// comparison also requires "tables: 1".
std::string expectedEstimates(int rows) {
  fs::path scratch = fs::temp_directory_path() / ("tf-migration-expected-" + std::to_string(::getpid()));
  fs::remove(scratch);
  createDatabase(scratch, rows);
  std::string estimates = estimatesIn(scratch);
  fs::remove(scratch);
  return estimates;
}

// The archive holds the files `names` beside it, each with every property the packing promises.
void expectArchiveHolds(const fs::path& archive, const std::vector<std::string>& names) {
  // Names are compared in order, so backup.sqlite must come before app.realm. Each entry is then
  // checked against the file of the same name beside the archive.
  ZipView view = inspectZip(archive);
  expectWholeFile(view, archive.string());
  ASSERT_EQ(view.names(), names);
  for (const auto& entry : view.entries) expectEntryOf(entry, archive.parent_path() / entry.name, archive.string());
}

// Whenever app.realm cannot be read, the answer is null even though the copy is still packed. For
// example, the directory case writes an archive holding only backup.sqlite with 1500 rows but
// resolves null. A source that cannot be copied is left out, and the realm alone is archived.
TEST(MigrationDatabases, BacksUpWhatIsThereAndAnswersTheArchivePath) {
  static const struct {
    const char* name;
    Realm realm;
    Source source;
    bool older;  // an older, larger backup.zip and a backup.sqlite holding another database lie there first
    bool answersArchive;
    std::vector<std::string> entries;  // backup.zip afterwards; empty: no archive written by this call
    int copiedRows;                    // rows that backup.sqlite holds afterwards; 0: no copy made
  } kCases[] = {
      {"neither file", Realm::kAbsent, Source::kAbsent, false, false, {}, 0},
      {"neither file, older backups", Realm::kAbsent, Source::kAbsent, true, false, {}, 0},
      {"only app.realm", Realm::kFile, Source::kAbsent, false, true, {"app.realm"}, 0},
      {"only the database", Realm::kAbsent, Source::kDatabase, false, true, {"backup.sqlite"}, kRows},
      {"both", Realm::kFile, Source::kDatabase, false, true, {"backup.sqlite", "app.realm"}, kRows},
      {"both, older backups replaced", Realm::kFile, Source::kDatabase, true, true, {"backup.sqlite", "app.realm"},
       kRows},
      {"not a database, with app.realm", Realm::kFile, Source::kNotADatabase, true, true, {"app.realm"}, 0},
      {"not a database alone", Realm::kAbsent, Source::kNotADatabase, true, false, {}, 0},
      {"locked, with app.realm", Realm::kFile, Source::kLocked, true, true, {"app.realm"}, 0},
      {"locked alone", Realm::kAbsent, Source::kLocked, false, false, {}, 0},
      {"newest rows in the WAL", Realm::kAbsent, Source::kWal, false, true, {"backup.sqlite"}, kRows + kWalRows},
      {"source a FIFO, with app.realm", Realm::kFile, Source::kFifo, false, true, {"app.realm"}, 0},
      {"app.realm unreadable (a directory)", Realm::kDirectory, Source::kDatabase, false, false, {"backup.sqlite"},
       kRows},
      {"app.realm unreadable (a FIFO)", Realm::kFifo, Source::kDatabase, false, false, {"backup.sqlite"}, kRows},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The case's index in the table names its own container directory.
    Container container("table-" + std::to_string(&c - kCases));
    fs::path archive = container.file("backup.zip");
    fs::path copy = container.file("backup.sqlite");
    if (c.realm == Realm::kFile) writeFile(container.file("app.realm"), realmBytes());
    if (c.realm == Realm::kDirectory) fs::create_directories(container.file("app.realm"));
    if (c.realm == Realm::kFifo) {
      ASSERT_EQ(::mkfifo(container.file("app.realm").c_str(), 0644), 0);
    }
    std::string olderArchive;
    // The older archive holds two entries of over 300,000 bytes each, so it is larger than any
    // archive written here. Bytes left over from it after a rewrite would show.
    if (c.older) {
      fs::path stale = container.documents() / "stale";
      writeFile(stale, std::string(300'000, 's') + realmBytes());
      ASSERT_TRUE(createZipArchive(archive, {stale.string(), stale.string()}));
      fs::remove(stale);
      olderArchive = readWholeFile(archive);
      // This backup.sqlite has a table called other, so a copy that failed to replace it would
      // count two tables.
      Connection other = openDatabase(copy);
      exec(other.get(), "CREATE TABLE other(x); INSERT INTO other VALUES('earlier');");
    }
    // The holder keeps a locked or WAL writer open during the call and is closed right after it.
    Connection holder = prepareSource(container, c.source);
    bool sourceIsFile = c.source == Source::kDatabase || c.source == Source::kNotADatabase;
    // Only plain files are read beforehand. The FIFO source is never opened here.
    std::string sourceBefore = sourceIsFile ? readWholeFile(container.file("Quotewright.sqlite")) : "";

    Answer answer = getDatabases();
    holder.reset();

    EXPECT_EQ(answer.resolveCalls, 1);
    EXPECT_EQ(answer.rejectCalls, 0);
    EXPECT_EQ(answerText(answer), c.answersArchive ? archive.string() : "null");
    // When the call writes no archive, an older backup.zip must stay byte for byte, and otherwise
    // no backup.zip may exist.
    if (c.entries.empty()) {
      if (c.older) {
        EXPECT_TRUE(readWholeFile(archive) == olderArchive) << "the earlier backup.zip was changed";
      } else {
        EXPECT_FALSE(fs::exists(archive));
      }
    } else {
      expectArchiveHolds(archive, c.entries);
    }
    if (c.copiedRows > 0) {
      EXPECT_EQ(estimatesIn(copy), expectedEstimates(c.copiedRows));
    } else if (!c.older && (c.source == Source::kAbsent || c.source == Source::kFifo)) {
      EXPECT_FALSE(fs::exists(copy)) << "a copy was made without a source";
    }
    // The legacy files stay in place.
    if (c.realm == Realm::kFile) {
      EXPECT_TRUE(readWholeFile(container.file("app.realm")) == realmBytes());
    }
    if (c.source != Source::kAbsent) {
      EXPECT_TRUE(fs::exists(container.file("Quotewright.sqlite")));
    }
    if (sourceIsFile) {
      EXPECT_TRUE(readWholeFile(container.file("Quotewright.sqlite")) == sourceBefore);
    }
  }
}

// The archive's file cannot be created, or the disk is full under it (a symlink to /dev/full: ENOSPC for
// every writer, root included). The copy is still made; the answer is null.
TEST(MigrationDatabases, AnArchiveThatCannotBeWrittenAnswersNull) {
  static const struct {
    const char* name;
    void (*prepare)(const fs::path& archive);
  } kCases[] = {
      {"a directory in its place", [](const fs::path& archive) { fs::create_directories(archive / "keep"); }},
      {"the disk full", [](const fs::path& archive) { fs::create_symlink("/dev/full", archive); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Container container("unwritable-" + std::to_string(&c - kCases));
    writeFile(container.file("app.realm"), realmBytes());
    createDatabase(container.file("Quotewright.sqlite"), kRows);
    c.prepare(container.file("backup.zip"));

    Answer answer = getDatabases();

    EXPECT_EQ(answer.resolveCalls, 1);
    EXPECT_EQ(answer.rejectCalls, 0);
    EXPECT_EQ(answerText(answer), "null");
    // The copy is made even though the archive fails.
    EXPECT_EQ(estimatesIn(container.file("backup.sqlite")), expectedEstimates(kRows));
  }
}

// An empty home directory gives no Documents directory. The call must still resolve once, with
// null, and write neither file into the real Documents.
TEST(MigrationDatabases, WithoutADocumentsDirectoryAnswersNullAndWritesNothing) {
  Container container("no-documents");
  writeFile(container.file("app.realm"), realmBytes());
  createDatabase(container.file("Quotewright.sqlite"), kRows);
  setHomeDirectory("");

  EXPECT_EQ(std::make_shared<Migration>()->applicationDocumentsDirectory(), nullptr);
  Answer answer = getDatabases();

  EXPECT_EQ(answer.resolveCalls, 1);
  EXPECT_EQ(answerText(answer), "null");
  EXPECT_FALSE(fs::exists(container.file("backup.sqlite")));
  EXPECT_FALSE(fs::exists(container.file("backup.zip")));
}

// Three calls in one container. The first, while the source is locked, archives only app.realm.
// The second, once the lock is gone, archives both files. The third, after one more row is
// inserted, copies 1501 rows, so every call reads the disk anew.
TEST(MigrationDatabases, EveryCallBacksUpAnewFromWhatIsOnDisk) {
  Container container("repeat");
  writeFile(container.file("app.realm"), realmBytes());
  createDatabase(container.file("Quotewright.sqlite"), kRows);
  fs::path archive = container.file("backup.zip");

  Answer first;
  {
    // A failed copy first (the source locked): only app.realm is packed.
    Connection writer = openDatabase(container.file("Quotewright.sqlite"));
    exec(writer.get(), "BEGIN EXCLUSIVE;" + insertEstimates(kRows + 1, 1));
    first = getDatabases();
  }
  EXPECT_EQ(answerText(first), archive.string());
  expectArchiveHolds(archive, {"app.realm"});

  Answer second = getDatabases();
  EXPECT_EQ(answerText(second), archive.string());
  expectArchiveHolds(archive, {"backup.sqlite", "app.realm"});
  EXPECT_EQ(estimatesIn(container.file("backup.sqlite")), expectedEstimates(kRows));

  // The temporary connection runs the insert in autocommit mode and closes at the end of the
  // statement, so the row is on disk before the third call.
  exec(openDatabase(container.file("Quotewright.sqlite")).get(), insertEstimates(kRows + 1, 1));
  Answer third = getDatabases();
  EXPECT_EQ(answerText(third), archive.string());
  expectArchiveHolds(archive, {"backup.sqlite", "app.realm"});
  EXPECT_EQ(estimatesIn(container.file("backup.sqlite")), expectedEstimates(kRows + 1));
}

// The answer must be the bare absolute path, not a file: URL.
TEST(MigrationDatabases, TheAnswerIsAPlainAbsolutePath) {
  Container container("plain-path");
  writeFile(container.file("app.realm"), realmBytes());

  std::string path = answerText(getDatabases());

  EXPECT_EQ(path, container.file("backup.zip").string());
  EXPECT_EQ(path.front(), '/');
  EXPECT_EQ(path.find("file:"), std::string::npos);
}

// The first resolve raises and the module then resolves a second time with null, never calling
// reject. Only the first call raises, so the second one returns normally.
TEST(MigrationDatabases, AResolveThatRaisesIsCalledAgainWithNull) {
  static const struct {
    const char* name;
    void (*raise)();
  } kCases[] = {
      {"a platform exception", [] { NSException::raise(NSGenericException, "the script went away"); }},
      {"memory that runs out", [] { throw std::bad_alloc(); }},
  };
  for (const auto& c : kCases) {
    Container container("raising-resolve");
    writeFile(container.file("app.realm"), realmBytes());
    std::vector<std::string> answers;

    Answer answer = getDatabases([&](Id value) {
      // A non-null value is read as a string, and a null value is recorded as "null".
      answers.push_back(value ? *stringValue(value) : "null");
      if (answers.size() == 1) c.raise();
    });

    EXPECT_EQ(answer.rejectCalls, 0) << c.name;
    EXPECT_EQ(answers, (std::vector<std::string>{container.file("backup.zip").string(), "null"})) << c.name;
  }
}

}  // namespace
