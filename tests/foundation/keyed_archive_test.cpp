/*
 * Exercises the keyed archiver and unarchiver, and the user defaults that read a preferences file.
 * Archives come from fixture files, from the archiver itself, or from dictionaries laid out by
 * hand as `$archiver`, `$version`, `$top` and `$objects` and written with
 * PropertyList::writeBinary. They are decoded with NSKeyedUnarchiver::unarchiveObjectWithData.
 * Failures must surface as NSException, and shared objects must come back as one pointer.
 * UserDefaultsTest points the main bundle and the home directory at fresh scratch directories
 * before each test, so the preferences path depends only on the bundle identifier written there.
 */
#include "platform/foundation/KeyedArchive.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/NSException.h"
#include "tests/foundation/TestFiles.h"

namespace {
// Appends ".archive" to `name`, and testfiles::fixture looks the file up under the fixtures'
// archives directory.
Id unarchiveFixture(const std::string& name) {
  return NSKeyedUnarchiver::unarchiveObjectWithData(NSData::make(testfiles::fixture(name + ".archive")));
}

// Foundation values as another tool archived them: classes by record, strings, numbers and data inline,
// a shared array decoded once.
TEST(KeyedArchive, DecodesFoundationValuesWrittenByAnotherTool) {
  auto root = as<NSDictionary>(unarchiveFixture("foundation-values"));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->className(), "NSDictionary");
  auto list = as<NSArray>(root->objectForKey("list"));
  ASSERT_TRUE(list && list->count() == 8);
  const auto& items = list->objects();
  EXPECT_TRUE(isEqual(items[0], NSString::make("text")));
  EXPECT_TRUE(isEqual(items[1], NSNumber::make(int64_t{7})));
  EXPECT_TRUE(isEqual(items[2], NSNumber::make(2.5)));
  EXPECT_TRUE(as<NSNumber>(items[3]) && as<NSNumber>(items[3])->isBool());
  EXPECT_EQ(items[4]->className(), "NSMutableString");
  EXPECT_TRUE(isEqual(items[4], NSString::make("mutable")));
  EXPECT_EQ(items[5]->className(), "NSMutableData");
  EXPECT_TRUE(isEqual(items[5], NSData::make({0, 1})));
  EXPECT_TRUE(isEqual(items[6], std::make_shared<NSDate>(12.5)));
  EXPECT_EQ(items[7], NSNull::null());
  EXPECT_TRUE(isEqual(root->objectForKey("bytes"), NSData::make({'r', 'a', 'w'})));
  EXPECT_EQ(root->objectForKey("shared"), root->objectForKey("list"));  // one object, referred to twice
}

TEST(KeyedArchive, OurArchivesRoundTripAndFollowThePublishedLayout) {
  auto shared = NSArray::make({NSString::make("s")});
  auto mutableText = std::make_shared<NSMutableString>("m");
  Id root = NSDictionary::make({
      {NSString::make("a"), shared},
      {NSString::make("b"), shared},
      {NSString::make("text"), mutableText},
      {NSString::make("data"), std::make_shared<NSMutableData>(std::vector<uint8_t>{9})},
      {NSString::make("when"), std::make_shared<NSDate>(1.25)},
      {NSString::make("none"), NSNull::null()},
      {NSString::make("n"), NSNumber::make(int64_t{-3})},
  });
  auto data = NSKeyedArchiver::archivedDataWithRootObject(root);
  auto back = as<NSDictionary>(NSKeyedUnarchiver::unarchiveObjectWithData(data));
  ASSERT_TRUE(back);
  EXPECT_TRUE(isEqual(back, root));
  // EXPECT_EQ on two Ids compares pointers, so this checks that the array stored under both keys
  // is decoded once and shared, not merely equal.
  EXPECT_EQ(back->objectForKey("a"), back->objectForKey("b"));
  EXPECT_EQ(back->objectForKey("text")->className(), "NSMutableString");

  // The archive is read back as a plain property list to check its layout: "$null" at index 0 and
  // a root UID of 1, so the root is the first real object.
  auto archive = as<NSDictionary>(PropertyList::read(data->bytes()));
  ASSERT_TRUE(archive);
  EXPECT_TRUE(isEqual(archive->objectForKey("$archiver"), NSString::make("NSKeyedArchiver")));
  EXPECT_TRUE(isEqual(archive->objectForKey("$version"), NSNumber::make(int64_t{100000})));
  auto objects = as<NSArray>(archive->objectForKey("$objects"));
  ASSERT_TRUE(objects);
  EXPECT_TRUE(isEqual(objects->objects()[0], NSString::make("$null")));
  auto top = as<NSDictionary>(archive->objectForKey("$top"));
  EXPECT_TRUE(top && isEqual(top->objectForKey("root"), std::make_shared<PlistUID>(1)));
  // A null root must survive the round trip as null rather than raising.
  EXPECT_TRUE(NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(nullptr)) ==
              nullptr);
}

// An archive of NSArrays, built value by value: array i is object 2 + i ($objects[0] is "$null" and [1]
// the class record) and `arrays[i]` lists the objects it holds. The root is the first.
Id arraysArchive(const std::vector<std::vector<uint64_t>>& arrays) {
  // These two fixed entries are why array i sits at index 2 + i: index 0 holds the "$null"
  // placeholder and index 1 the NSArray class record that every array's `$class` UID names.
  std::vector<Id> objects{NSString::make("$null"),
                          NSDictionary::make({{NSString::make("$classname"), NSString::make("NSArray")},
                                              {NSString::make("$classes"), NSArray::make({NSString::make("NSArray")})}})};
  for (const std::vector<uint64_t>& members : arrays) {
    std::vector<Id> references;
    for (uint64_t member : members) references.push_back(std::make_shared<PlistUID>(member));
    objects.push_back(NSDictionary::make({{NSString::make("$class"), std::make_shared<PlistUID>(1)},
                                          {NSString::make("NS.objects"), NSArray::make(std::move(references))}}));
  }
  // `$top` root UID 2 names arrays[0], so an empty `arrays` would leave the root out of range.
  Id archive = NSDictionary::make({
      {NSString::make("$archiver"), NSString::make("NSKeyedArchiver")},
      {NSString::make("$version"), NSNumber::make(int64_t{100000})},
      {NSString::make("$top"), NSDictionary::make({{NSString::make("root"), std::make_shared<PlistUID>(2)}})},
      {NSString::make("$objects"), NSArray::make(std::move(objects))},
  });
  return NSData::make(PropertyList::writeBinary(archive));
}

// Arrays nested `depth` deep, each holding the next.
Id nestedArchive(size_t depth) {
  std::vector<std::vector<uint64_t>> arrays(depth);
  // Array i refers to object 3 + i, which is array i + 1, and the last array stays empty. For
  // depth 3: arrays {3}, {4}, {} at objects 2, 3, 4.
  for (size_t i = 0; i + 1 < depth; ++i) arrays[i] = {3 + i};
  return arraysArchive(arrays);
}

// A chain of `links` arrays, each holding the one before it (the first is empty), every link also listed
// in the root array: each link is met at depth 2 at most, yet the root is links + 1 objects tall.
Id sharedChainArchive(size_t links) {
  std::vector<std::vector<uint64_t>> arrays(links + 1);
  // For links 3: root {3, 4, 5}, object 3 {}, object 4 {3}, object 5 {4}. The path root, 5, 4, 3
  // is four arrays, links + 1.
  for (uint64_t i = 1; i <= links; ++i) {
    arrays[0].push_back(2 + i);
    if (i > 1) arrays[i] = {2 + i - 1};
  }
  return arraysArchive(arrays);
}

TEST(KeyedArchive, NestingUpToTheLimitDecodes) {
  // The shared chain uses kMaxNesting - 1 links, so its root is exactly kMaxNesting tall, the same
  // height as the plain nested case.
  EXPECT_TRUE(as<NSArray>(NSKeyedUnarchiver::unarchiveObjectWithData(nestedArchive(NSKeyedUnarchiver::kMaxNesting))));
  EXPECT_TRUE(
      as<NSArray>(NSKeyedUnarchiver::unarchiveObjectWithData(sharedChainArchive(NSKeyedUnarchiver::kMaxNesting - 1))));
}

TEST(KeyedArchive, BadInputRaisesThePlatformException) {
  // Mixes a non-data object, plain property lists that are not archives, damaged fixtures and
  // built archives, so every failure path must raise the same exception type.
  static const struct {
    const char* name;
    Id data;
  } kCases[] = {
      {"null", nullptr},
      {"a string, not data", NSString::make("bplist00")},
      {"bytes that are no property list", NSData::make({1, 2, 3, 4})},
      {"a property list that is no archive", NSData::make(PropertyList::writeBinary(NSArray::make({})))},
      {"wrong archiver", NSData::make(testfiles::fixture("bad-archiver.archive"))},
      {"UID out of range", NSData::make(testfiles::fixture("bad-uid-out-of-range.archive"))},
      {"unknown class", NSData::make(testfiles::fixture("bad-unknown-class.archive"))},
      {"cycle", NSData::make(testfiles::fixture("bad-cycle.archive"))},
      {"truncated", NSData::make(testfiles::fixture("bad-truncated.archive"))},
      {"nested 3000 deep", nestedArchive(3000)},
      // Decoded at a shallow place first, then referred to again: counted as tall as it is.
      {"a shared chain one taller than the limit", sharedChainArchive(NSKeyedUnarchiver::kMaxNesting)},
  };
  for (const auto& c : kCases) {
    // The case name is streamed into the failure message, so a case that decodes without raising
    // is identified.
    EXPECT_THROW(NSKeyedUnarchiver::unarchiveObjectWithData(c.data), NSException) << c.name;
  }
}

// A registered class that does not adopt coding, and whose initialiser leaves a mark.
class Gadget : public Object {
 public:
  // The static flag is never reset, so it stays false only if no test anywhere constructs a
  // Gadget.
  Gadget() { everMade = true; }
  static inline bool everMade = false;
};
// Registering the class at static initialisation makes "Gadget" a known name. The refusal below
// must therefore come from the class not coding, not from an unknown class.
const RegisterClass<Gadget> registerGadget("Gadget");

TEST(KeyedArchive, AClassThatDoesNotCodeIsRefusedBeforeAnInstanceIsMade) {
  // Root UID 1 names an object whose `$class` UID 2 is the class record naming Gadget.
  Id archive = NSDictionary::make({
      {NSString::make("$archiver"), NSString::make("NSKeyedArchiver")},
      {NSString::make("$version"), NSNumber::make(int64_t{100000})},
      {NSString::make("$top"), NSDictionary::make({{NSString::make("root"), std::make_shared<PlistUID>(1)}})},
      {NSString::make("$objects"),
       NSArray::make({NSString::make("$null"),
                      NSDictionary::make({{NSString::make("$class"), std::make_shared<PlistUID>(2)}}),
                      NSDictionary::make({{NSString::make("$classname"), NSString::make("Gadget")},
                                          {NSString::make("$classes"), NSArray::make({NSString::make("Gadget")})}})})},
  });
  try {
    NSKeyedUnarchiver::unarchiveObjectWithData(NSData::make(PropertyList::writeBinary(archive)));
    ADD_FAILURE() << "an archive naming a class that does not code was decoded";
  } catch (const NSException& e) {
    // The exception's name is checked as well as its type, to tell this refusal apart from other
    // NSExceptions.
    EXPECT_EQ(e.name(), NSInvalidUnarchiveOperationException);
  }
  // Refusal must happen before construction, because a constructor may have side effects even if
  // the object is then discarded.
  EXPECT_FALSE(Gadget::everMade);
}

TEST(KeyedArchive, ArchivingRefusesWhatCannotBeCoded) {
  // NSError is not accepted as an archivable value, so archiving it as the root must raise.
  EXPECT_THROW(NSKeyedArchiver::archivedDataWithRootObject(std::make_shared<NSError>()), NSException);
  Id deep = NSArray::make({});
  // One empty array wrapped kMaxNesting + 1 times gives kMaxNesting + 2 arrays, beyond what the
  // archiver accepts.
  for (size_t i = 0; i <= NSKeyedArchiver::kMaxNesting; ++i) deep = NSArray::make({deep});
  EXPECT_THROW(NSKeyedArchiver::archivedDataWithRootObject(deep), NSException);
}

class UserDefaultsTest : public ::testing::Test {
 protected:
  // The bundle path and home directory must be set before a test asks for standardUserDefaults,
  // since they decide which file is read.
  void SetUp() override {
    home_ = testfiles::freshDirectory("defaults");
    bundle_ = testfiles::freshDirectory("defaults-bundle");
    // The bundle identifier written here becomes the preferences file name that prefs() builds.
    testfiles::writeBytes(bundle_ / "Info.plist",
                          PropertyList::writeBinary(NSDictionary::make(
                              {{NSString::make("CFBundleIdentifier"), NSString::make("com.example.tallyfold")}})));
    NSBundle::setMainBundlePath(bundle_);
    setHomeDirectory(home_);
  }
  std::filesystem::path prefs() const { return home_ / "Library/Preferences/com.example.tallyfold.plist"; }
  std::filesystem::path home_;
  std::filesystem::path bundle_;
};

TEST_F(UserDefaultsTest, ReadsTheStandardFileInEitherFormAnewOnEveryCall) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  EXPECT_EQ(defaults->objectForKey("cached-identity"), nullptr);  // no file yet
  // The file is written after `defaults` was obtained, so each form is seen only if the value is
  // read from disk on every call rather than cached.
  for (const char* name : {"defaults-binary.plist", "defaults-xml.plist"}) {
    testfiles::writeBytes(prefs(), testfiles::fixture(name));
    auto stored = as<NSData>(defaults->objectForKey("cached-identity"));
    ASSERT_TRUE(stored) << name;
    // The stored data must match the fixture archive byte for byte in both forms.
    EXPECT_TRUE(isEqual(stored, NSData::make(testfiles::fixture("identity-all.archive")))) << name;
    EXPECT_TRUE(isEqual(defaults->objectForKey("launches"), NSNumber::make(int64_t{3}))) << name;
    EXPECT_EQ(defaults->objectForKey("absent"), nullptr) << name;
  }
}

TEST_F(UserDefaultsTest, AMissingOrDamagedFileHoldsNoValues) {
  static const struct {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
  } kCases[] = {
      {"damaged", [](const auto& p) { testfiles::writeBytes(p, {'b', 'p', 'l', 'i', 's', 't', '0', '0', 1}); }},
      {"root not a dictionary",
       [](const auto& p) { testfiles::writeBytes(p, PropertyList::writeBinary(NSArray::make({}))); }},
      {"a directory", [](const auto& p) { std::filesystem::create_directories(p); }},
      {"dangling link", [](const auto& p) { std::filesystem::create_symlink(p.string() + ".gone", p); }},
  };
  for (const auto& c : kCases) {
    // remove_all clears what the previous case left, which may be a file, a directory or a
    // symlink. The parent is then recreated because each case makes only the final path.
    std::filesystem::remove_all(prefs());
    std::filesystem::create_directories(prefs().parent_path());
    c.make(prefs());
    // The bundle path and home directory set in SetUp still hold for every case, so only the file
    // at prefs() changes between them.
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("cached-identity"), nullptr) << c.name;
  }
}
}  // namespace
