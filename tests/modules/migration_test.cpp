/*
 * Tests the Migration module, which reads data an earlier app left in the container: an archived
 * Identity record under the cached-identity key of the bundle's preferences file, and the text of
 * an installation id file. The Identity tests check that the class is registered under its exact
 * name and archives its fields under fixed keys. MigrationTest points the main bundle and home
 * directory at fresh directories, writes files where the module looks for them, and calls each
 * promise method through answer, which demands exactly one resolve and no reject. The cases cover
 * file forms, odd or missing fields, large preferences files, repeated calls and a resolve that
 * raises.
 */
#include "ios/modules/Migration.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "ios/modules/Identity.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ValueJson.h"
#include "tests/foundation/TestFiles.h"

namespace fs = std::filesystem;

namespace {
// Wraps a C string as a string object for keys and values in the stored dictionaries and records.
Id text(const char* value) { return NSString::make(value); }

TEST(Identity, RegisteredUnderItsExactName) {
  EXPECT_TRUE(as<Identity>(instantiateClass("Identity")));
  EXPECT_EQ(NSStringFromClass<Identity>(), "Identity");
}

// objectId has no key of its own in the archive, which carries userId instead, yet its value still
// round-trips.
TEST(Identity, EncodesUnderItsKeysAndRoundTripsNullFieldsToo) {
  auto record = std::make_shared<Identity>();
  record->setEmail(text("ada@example.com"));
  record->setObjectId(text("u8XK2"));
  record->setSessionToken(NSNumber::make(int64_t{5}));
  auto data = NSKeyedArchiver::archivedDataWithRootObject(record);

  auto back = as<Identity>(NSKeyedUnarchiver::unarchiveObjectWithData(data));
  ASSERT_TRUE(back);
  EXPECT_TRUE(isEqual(back->email(), record->email()));
  EXPECT_TRUE(isEqual(back->objectId(), record->objectId()));
  EXPECT_TRUE(isEqual(back->sessionToken(), record->sessionToken()));
  EXPECT_EQ(back->accountId(), nullptr);

  auto archive = as<NSDictionary>(PropertyList::read(data->bytes()));
  // Entry 1 of the keyed archive's object list holds the root record's fields, each of them a
  // reference into that list.
  auto fields = as<NSDictionary>(as<NSArray>(archive->objectForKey("$objects"))->objects()[1]);
  ASSERT_TRUE(fields);
  for (const char* key : {"email", "sessionToken", "userId", "accountId"}) {
    EXPECT_TRUE(as<PlistUID>(fields->objectForKey(key))) << key;
  }
  // The unset accountId still gets a key, pointing at reference 0, the archive's null entry.
  EXPECT_TRUE(isEqual(fields->objectForKey("accountId"), std::make_shared<PlistUID>(0)));
  EXPECT_EQ(fields->objectForKey("objectId"), nullptr);
}

// The module against a container laid out as on the device.
class MigrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bundle carries only an identifier, which is all the preferences path below depends on;
    // the home directory is redirected so Library lies under a fresh directory.
    home_ = testfiles::freshDirectory("migration");
    fs::path bundle = testfiles::freshDirectory("migration-bundle");
    testfiles::writeBytes(bundle / "Info.plist",
                          PropertyList::writeBinary(NSDictionary::make(
                              {{text("CFBundleIdentifier"), text("com.example.tallyfold")}})));
    NSBundle::setMainBundlePath(bundle);
    setHomeDirectory(home_);
  }

  fs::path prefs() const { return home_ / "Library/Preferences/com.example.tallyfold.plist"; }
  fs::path installationIdFile() const { return home_ / "Library/Private Documents/Parse/installationId"; }

  // Replaces the whole preferences file with a binary one that holds just the cached-identity
  // entry.
  void storeCachedIdentity(Id value) {
    testfiles::writeBytes(prefs(), PropertyList::writeBinary(NSDictionary::make({{text("cached-identity"), value}})));
  }

  // The value that `method` resolves with; fails the test when it resolves other than once or rejects.
  Json answer(void (Migration::*method)(PromiseResolveBlock, PromiseRejectBlock)) {
    int resolves = 0;
    Json value;
    (module_.*method)([&](Id result) { ++resolves, value = toJson(result); },
                      [&](const std::string&, const std::string&, Id) { ADD_FAILURE() << "rejected"; });
    EXPECT_EQ(resolves, 1);
    return value;
  }

  Migration module_;
  fs::path home_;
};

// The four methods come in this order, each with a script name equal to its selector prefix and a
// resolver-and-rejecter signature that parses as a promise; the module's exported name is empty
// while the registry lists it under its class name.
TEST_F(MigrationTest, ExportsItsFourPromiseMethodsInOrder) {
  EXPECT_EQ(Migration::moduleName(), "");
  auto methods = Migration::exportedMethods();
  const char* names[] = {"getSessionToken", "getUserInfo", "getInstallationId", "getDatabases"};
  ASSERT_EQ(methods.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(methods[i].jsName, names[i]);
    EXPECT_EQ(methods[i].signature, std::string(names[i]) +
                                        "WithResolver:(PromiseResolveBlock)resolve rejecter:(PromiseRejectBlock)reject");
    EXPECT_FALSE(methods[i].isSync);
    EXPECT_TRUE(parseMethodSignature(methods[i].signature).isPromise());
  }
  auto described = ModuleRegistry::shared().find("Migration");
  ASSERT_TRUE(described);
  EXPECT_EQ(described->className, "Migration");
}

// getSessionToken answers sessionToken, objectId and accountId together, or null when accountId is
// missing, is the null reference or objectId is stored under its own key; getUserInfo answers the
// email alone or null. Mutable strings and the XML form are read like the plain ones, numbers stay
// numbers up to UINT64_MAX, empty strings are kept, and a record under another class name, another
// root object, a string or non-archive data gives null for both.
TEST_F(MigrationTest, IdentityAnswersFollowTheArchivedRecord) {
  const Json full = {{"sessionToken", "r:4f1c"}, {"objectId", "u8XK2"}, {"accountId", "acct-17"}};
  const Json email = {{"email", "ada@example.com"}};
  static const struct {
    const char* name;
    std::function<Id()> stored;  // what "cached-identity" holds; null: nothing
    Json sessionToken;
    Json userInfo;
  } kCases[] = {
      {"all four fields", [] { return NSData::make(testfiles::fixture("identity-all.archive")); }, full, email},
      {"XML archive", [] { return NSData::make(testfiles::fixture("identity-all-xml.archive")); }, full, email},
      {"fields as mutable strings", [] { return NSData::make(testfiles::fixture("identity-mutable-strings.archive")); },
       full, email},
      {"no accountId", [] { return NSData::make(testfiles::fixture("identity-no-account.archive")); }, nullptr, email},
      {"accountId the null reference", [] { return NSData::make(testfiles::fixture("identity-null-account.archive")); },
       nullptr, email},
      {"no email", [] { return NSData::make(testfiles::fixture("identity-no-email.archive")); }, full, nullptr},
      {"objectId instead of userId",
       [] { return NSData::make(testfiles::fixture("identity-objectid-key.archive")); }, nullptr, email},
      {"a number in a field", [] { return NSData::make(testfiles::fixture("identity-number-field.archive")); },
       {{"sessionToken", "r:4f1c"}, {"objectId", "u8XK2"}, {"accountId", 42}}, email},
      {"an unsigned 64-bit number in a field",
       [] { return NSData::make(testfiles::fixture("identity-unsigned-field.archive")); },
       {{"sessionToken", "r:4f1c"}, {"objectId", "u8XK2"}, {"accountId", UINT64_MAX}}, email},
      {"an unsigned 64-bit number in a field (XML)",
       [] { return NSData::make(testfiles::fixture("identity-unsigned-field-xml.archive")); },
       {{"sessionToken", "r:4f1c"}, {"objectId", "u8XK2"}, {"accountId", UINT64_MAX}}, email},
      {"empty strings", [] { return NSData::make(testfiles::fixture("identity-empty-strings.archive")); },
       {{"sessionToken", ""}, {"objectId", ""}, {"accountId", ""}}, {{"email", ""}}},
      {"no fields", [] { return NSData::make(testfiles::fixture("identity-no-fields.archive")); }, nullptr, nullptr},
      {"prefixed class", [] { return NSData::make(testfiles::fixture("identity-prefixed.archive")); }, nullptr, nullptr},
      {"module-qualified class",
       [] { return NSData::make(testfiles::fixture("identity-module-qualified.archive")); }, nullptr, nullptr},
      {"another class at the root",
       [] { return NSData::make(testfiles::fixture("foundation-values.archive")); }, nullptr, nullptr},
      {"a string", [] { return text("not an archive"); }, nullptr, nullptr},
      {"data that is no archive", [] { return NSData::make({'h', 'i'}); }, nullptr, nullptr},
      {"nothing", [] { return Id(); }, nullptr, nullptr},
  };
  for (const auto& c : kCases) {
    // Removing the whole Preferences directory keeps the nothing case from finding the previous
    // case's file.
    fs::remove_all(home_ / "Library/Preferences");
    if (Id stored = c.stored()) storeCachedIdentity(stored);
    // Compared as text: JSON's own comparison would take the unsigned UINT64_MAX for a signed -1.
    EXPECT_EQ(answer(&Migration::getSessionTokenWithResolverRejecter).dump(), c.sessionToken.dump()) << c.name;
    EXPECT_EQ(answer(&Migration::getUserInfoWithResolverRejecter).dump(), c.userInfo.dump()) << c.name;
  }
}

// Apps keep caches in their defaults, and the earlier app's file may be tens of megabytes: the identity
// is found beside any amount of other data, in either form of the file. Past 65,536 objects the binary
// form needs three-byte references.
TEST_F(MigrationTest, TheIdentityIsFoundInALargePreferencesFile) {
  static const struct {
    const char* name;
    std::function<Id()> other;
  } kCases[] = {
      {"9 MiB of data", [] { return NSData::make(std::vector<uint8_t>(9u << 20, 0x5A)); }},
      {"100,000 integers",
       [] {
         std::vector<Id> numbers;
         // The 100,000 numbers alone exceed 65,536 objects, pushing the binary file into
         // three-byte references.
         for (int64_t i = 0; i < 100'000; ++i) numbers.push_back(NSNumber::make(i));
         return NSArray::make(std::move(numbers));
       }},
      {"a dictionary of 100,000 keys",
       [] {
         NSDictionary::Entries entries;
         // Each key is distinct; the values all share the same short string.
         for (int i = 0; i < 100'000; ++i) entries.emplace_back(text(("key-" + std::to_string(i)).c_str()), text("v"));
         return NSDictionary::make(std::move(entries));
       }},
  };
  const Id identity = NSData::make(testfiles::fixture("identity-all.archive"));
  for (const auto& c : kCases) {
    // The identity sits beside the large value in one defaults dictionary, written once in binary
    // and once as XML.
    auto defaults = NSDictionary::make({{text("cache"), c.other()}, {text("cached-identity"), identity}});
    for (bool xml : {false, true}) {
      std::string form = xml ? " (XML)" : " (binary)";
      if (xml) {
        // The XML form is produced as text and converted to bytes before it is written.
        std::string list = PropertyList::writeXml(defaults);
        testfiles::writeBytes(prefs(), testfiles::bytesOf(list));
      } else {
        testfiles::writeBytes(prefs(), PropertyList::writeBinary(defaults));
      }
      EXPECT_EQ(answer(&Migration::getUserInfoWithResolverRejecter), Json({{"email", "ada@example.com"}}))
          << c.name << form;
    }
  }
}

// The answer is the file's exact text, trailing line break included; an empty file gives an empty
// string, while a missing file or bytes that are not valid UTF-8 give null.
TEST_F(MigrationTest, InstallationIdIsTheFileTextExactly) {
  static const struct {
    const char* name;
    std::optional<std::string> content;  // nullopt: no file
    Json expected;
  } kCases[] = {
      {"trailing line break", "3f1e-77\n", "3f1e-77\n"},
      {"empty", "", ""},
      {"missing", std::nullopt, nullptr},
      {"invalid UTF-8", std::string("3f\xC3\x28", 4), nullptr},
  };
  for (const auto& c : kCases) {
    // Removing first keeps the missing case from seeing the previous case's file.
    fs::remove_all(installationIdFile());
    if (c.content) testfiles::writeBytes(installationIdFile(), testfiles::bytesOf(*c.content));
    EXPECT_EQ(answer(&Migration::getInstallationIdWithResolverRejecter), c.expected) << c.name;
  }
}

// Each method gives the same non-null answer twice, and afterwards neither file has changed byte
// for byte.
TEST_F(MigrationTest, RepeatedCallsAnswerAlikeAndLeaveTheDataUnchanged) {
  storeCachedIdentity(NSData::make(testfiles::fixture("identity-all.archive")));
  testfiles::writeBytes(installationIdFile(), {'i', 'd'});
  auto prefsBefore = testfiles::readBytes(prefs());
  for (auto method : {&Migration::getSessionTokenWithResolverRejecter, &Migration::getUserInfoWithResolverRejecter,
                      &Migration::getInstallationIdWithResolverRejecter}) {
    Json first = answer(method);
    EXPECT_FALSE(first.is_null());
    EXPECT_EQ(answer(method), first);
  }
  EXPECT_EQ(testfiles::readBytes(prefs()), prefsBefore);
  EXPECT_EQ(testfiles::readBytes(installationIdFile()), (std::vector<uint8_t>{'i', 'd'}));
}

// When the resolve callback raises on its first call, every method, getDatabases included, calls
// resolve again with null instead of calling the rejecter.
TEST_F(MigrationTest, AResolveThatRaisesIsCalledAgainWithNull) {
  storeCachedIdentity(NSData::make(testfiles::fixture("identity-all.archive")));
  testfiles::writeBytes(installationIdFile(), {'i', 'd'});
  for (auto method : {&Migration::getSessionTokenWithResolverRejecter, &Migration::getUserInfoWithResolverRejecter,
                      &Migration::getInstallationIdWithResolverRejecter, &Migration::getDatabasesWithResolverRejecter}) {
    std::vector<Json> calls;
    (module_.*method)(
        [&](Id result) {
          calls.push_back(toJson(result));
          // Only the first call raises, so the second call, with null, returns normally and the
          // count stays at two.
          if (calls.size() == 1) NSException::raise(NSGenericException, "script side refused");
        },
        [&](const std::string&, const std::string&, Id) { ADD_FAILURE() << "rejected"; });
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[1].is_null());
  }
}
}  // namespace
