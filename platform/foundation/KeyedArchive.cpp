/*
 * Turns object graphs into keyed archives and back. The archiver numbers each object by pointer
 * identity in $objects and lets each coding object fill its own field dictionary through current_.
 * The unarchiver follows those numbers back, decoding each object once and sharing it. Both sides
 * swap current_ and a nesting count in for each nested object and refuse nesting past kMaxNesting.
 */
#include "platform/foundation/KeyedArchive.h"

#include <algorithm>
#include <typeinfo>

#include "platform/foundation/PropertyList.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/NSException.h"

namespace {
// Each damage report raises NSInvalidUnarchiveOperationException with one common prefix and never
// returns.
[[noreturn]] void damaged(const std::string& why) {
  NSException::raise(NSInvalidUnarchiveOperationException, "incomprehensible archive: " + why);
}

// Puts `value` in place of `slot` for the life of the guard, so a raise inside a nested object leaves
// the coder as it was.
template <class T>
class Swap {
 public:
  // The old value moves into saved_ before value replaces it; the destructor moves it back on a
  // raise as well as on a normal exit.
  Swap(T& slot, T value) : slot_(slot), saved_(std::move(slot)) { slot_ = std::move(value); }
  ~Swap() { slot_ = std::move(saved_); }
  Swap(const Swap&) = delete;
  Swap& operator=(const Swap&) = delete;

 private:
  T& slot_;
  T saved_;
};
}  // namespace

// --- Unarchiving

NSKeyedUnarchiver::NSKeyedUnarchiver(std::shared_ptr<NSArray> objects)
    : objects_(std::move(objects)),
      progress_(objects_->count(), Progress::kNotYet),
      decoded_(objects_->count()),
      height_(objects_->count()) {}

// Anything but a dictionary root whose $archiver is "NSKeyedArchiver" raises
// NSInvalidArgumentException; decoding then starts with $top as the current fields.
Id NSKeyedUnarchiver::unarchiveObjectWithData(const Id& data) {
  auto bytes = as<NSData>(data);
  if (!bytes) NSException::raise(NSInvalidArgumentException, "cannot unarchive: the value is not data");
  auto archive = as<NSDictionary>(PropertyList::read(bytes->bytes()));
  const std::string* archiver = archive ? stringValue(archive->objectForKey("$archiver")) : nullptr;
  if (!archiver || *archiver != "NSKeyedArchiver") {
    NSException::raise(NSInvalidArgumentException, "cannot unarchive: the data is not a keyed archive");
  }
  auto objects = as<NSArray>(archive->objectForKey("$objects"));
  auto top = as<NSDictionary>(archive->objectForKey("$top"));
  if (!objects || !top) damaged("no $objects or no $top");
  NSKeyedUnarchiver unarchiver(objects);
  unarchiver.current_ = top;
  return unarchiver.decodeObjectForKey("root");
}

Id NSKeyedUnarchiver::decodeObjectForKey(const std::string& key) {
  Id reference = current_->objectForKey(key);
  return reference ? objectForReference(reference) : nullptr;
}

bool NSKeyedUnarchiver::containsValueForKey(const std::string& key) { return current_->objectForKey(key) != nullptr; }

Id NSKeyedUnarchiver::decodeValueForKey(const std::string& key) { return current_->objectForKey(key); }

std::vector<Id> NSKeyedUnarchiver::decodeArrayOfObjectsForKey(const std::string& key) {
  Id value = current_->objectForKey(key);
  // A missing key gives an empty list, and each element of a present one must be a UID reference.
  if (!value) return {};
  auto references = as<NSArray>(value);
  if (!references) damaged(key + " is not a list of references");
  std::vector<Id> result;
  result.reserve(references->count());
  for (const Id& reference : references->objects()) result.push_back(objectForReference(reference));
  return result;
}

Id NSKeyedUnarchiver::objectForReference(const Id& reference) {
  auto uid = as<PlistUID>(reference);
  if (!uid) damaged("a value stands where an object reference belongs");
  return decodeObjectAt(uid->value());
}

Id NSKeyedUnarchiver::decodeObjectAt(uint64_t uid) {
  if (uid >= objects_->count()) damaged("reference " + std::to_string(uid) + " out of range");
  if (uid == 0) return nullptr;  // $objects[0] is "$null"
  if (progress_[uid] == Progress::kDone) {
    tallestMember_ = std::max<size_t>(tallestMember_, height_[uid]);
    return decoded_[uid];
  }
  // A second visit while the first is still decoding means a cycle, such as A's fields referring
  // to B and B's fields back to A.
  if (progress_[uid] == Progress::kDecoding) damaged("object " + std::to_string(uid) + " contains itself");

  const Id& stored = objects_->objects()[uid];
  // Strings, data and numbers stand for themselves and hold no members, so they raise no height.
  if (as<NSString>(stored) || as<NSData>(stored) || as<NSNumber>(stored)) {
    progress_[uid] = Progress::kDone;
    return decoded_[uid] = stored;
  }
  auto fields = as<NSDictionary>(stored);
  auto classReference = fields ? as<PlistUID>(fields->objectForKey("$class")) : nullptr;
  if (!classReference) damaged("object " + std::to_string(uid) + " has no class");
  if (classReference->value() >= objects_->count()) damaged("class reference out of range");
  auto classRecord = as<NSDictionary>(objects_->objects()[classReference->value()]);
  const std::string* className = classRecord ? stringValue(classRecord->objectForKey("$classname")) : nullptr;
  if (!className) damaged("object " + std::to_string(uid) + " has no class name");

  // Asked before an instance is made: the initialiser of a class that does not code may do anything.
  const ClassInfo* info = ClassRegistry::shared().byName(*className);
  // Only a registered class marked as coding is instantiated, and its instance must cast to
  // NSCoding; an unknown class and a non-coding one raise the same error.
  auto coding = info && info->adoptsCoding ? as<NSCoding>(info->create()) : nullptr;
  if (!coding) {
    NSException::raise(NSInvalidUnarchiveOperationException, "cannot decode object of class (" + *className + ")");
  }
  // Checked before recursing, so path depth bounds the stack while heights are not yet known.
  if (nesting_ >= kMaxNesting) damaged("objects nested too deeply");
  // Marked before initWithCoder runs, so a field that refers back to this object fails the cycle
  // check above.
  progress_[uid] = Progress::kDecoding;
  Id object;
  size_t height = 0;
  {
    // For this object only, its fields become current_, nesting grows by one and tallestMember_
    // restarts at 0 to collect its members' heights; all three come back when the block ends.
    Swap<std::shared_ptr<NSDictionary>> fieldsInUse(current_, fields);
    Swap<size_t> deeper(nesting_, nesting_ + 1);
    Swap<size_t> members(tallestMember_, 0);
    object = coding->initWithCoder(*this);
    // Read before the Swap restores the parent's tallestMember_; an object whose deepest member is
    // a coded object with only plain fields gets height 2.
    height = tallestMember_ + 1;
  }
  // Counted whatever path reached the members first: one decoded earlier, at a shallow place, still
  // counts as tall as it is.
  if (height > kMaxNesting) damaged("objects nested too deeply");
  height_[uid] = static_cast<uint16_t>(height);
  tallestMember_ = std::max(tallestMember_, height);
  progress_[uid] = Progress::kDone;
  return decoded_[uid] = object;
}

// --- Archiving

NSKeyedArchiver::NSKeyedArchiver() : objects_{NSString::make("$null")} {}

// The root's reference goes into $top under "root"; the constructor already put "$null" at index
// 0, so a null root encodes as reference 0.
std::shared_ptr<NSData> NSKeyedArchiver::archivedDataWithRootObject(const Id& root) {
  NSKeyedArchiver archiver;
  auto top = std::make_shared<NSMutableDictionary>();
  archiver.current_ = top;
  archiver.encodeObjectForKey(root, "root");
  auto archive = NSDictionary::make({
      {NSString::make("$version"), NSNumber::make(int64_t{100000})},
      {NSString::make("$archiver"), NSString::make("NSKeyedArchiver")},
      {NSString::make("$top"), top},
      {NSString::make("$objects"), NSArray::make(std::move(archiver.objects_))},
  });
  return NSData::make(PropertyList::writeBinary(archive));
}

void NSKeyedArchiver::encodeObjectForKey(const Id& object, const std::string& key) {
  current_->setObjectForKey(std::make_shared<PlistUID>(referenceFor(object)), NSString::make(key));
}

void NSKeyedArchiver::encodeValueForKey(const Id& value, const std::string& key) {
  current_->setObjectForKey(value, NSString::make(key));
}

void NSKeyedArchiver::encodeArrayOfObjectsForKey(const std::vector<Id>& objects, const std::string& key) {
  std::vector<Id> references;
  references.reserve(objects.size());
  for (const Id& object : objects) references.push_back(std::make_shared<PlistUID>(referenceFor(object)));
  current_->setObjectForKey(NSArray::make(std::move(references)), NSString::make(key));
}

uint64_t NSKeyedArchiver::referenceFor(const Id& object) {
  if (!object) return 0;
  // Identity, not equality, finds an object again: one pointer encoded twice shares a number,
  // while two equal strings get two numbers.
  if (auto known = uids_.find(object.get()); known != uids_.end()) return known->second;
  const uint64_t uid = objects_.size();
  // Immutable strings, data and numbers are stored as they are; everything else as a coded object.
  const Object& instance = *object;
  const std::type_info& type = typeid(instance);
  // typeid must match exactly, so a subclass of these types takes the coding path.
  if (type == typeid(NSString) || type == typeid(NSData) || type == typeid(NSNumber)) {
    objects_.push_back(object);
    uids_.emplace(object.get(), uid);
    return uid;
  }
  auto coding = as<NSCoding>(object);
  const std::string className = object->className();
  if (!coding || className.empty()) {
    NSException::raise(NSInvalidArgumentException, "cannot archive an object of an unregistered or non-coding class");
  }
  if (nesting_ >= kMaxNesting) NSException::raise(NSInvalidArgumentException, "objects nested too deeply to archive");
  auto fields = std::make_shared<NSMutableDictionary>();
  // The field dictionary takes number uid before its class record is appended, so a class seen for
  // the first time gets uid + 1.
  objects_.push_back(fields);
  // Known before its fields are encoded, so an object that refers back to itself is written as a reference.
  uids_.emplace(object.get(), uid);
  fields->setObjectForKey(std::make_shared<PlistUID>(classRecordFor(className)), NSString::make("$class"));
  // Restored on return or raise, so the caller's fields and nesting come back after
  // encodeWithCoder.
  Swap<std::shared_ptr<NSMutableDictionary>> fieldsInUse(current_, fields);
  Swap<size_t> deeper(nesting_, nesting_ + 1);
  coding->encodeWithCoder(*this);
  return uid;
}

uint64_t NSKeyedArchiver::classRecordFor(const std::string& className) {
  if (auto known = classes_.find(className); known != classes_.end()) return known->second;
  // The class and its superclasses up to the root class, as the record lists them.
  std::vector<Id> chain{NSString::make(className)};
  for (const char* base : {"NSString", "NSData", "NSArray", "NSDictionary"}) {
    // base + 2 skips "NS": for "NSMutableArray" the chain is NSMutableArray, NSArray, NSObject,
    // and any other class gets only itself and NSObject.
    if (className == std::string("NSMutable") + (base + 2)) chain.push_back(NSString::make(base));
  }
  chain.push_back(NSString::make("NSObject"));
  auto record = NSDictionary::make({{NSString::make("$classname"), NSString::make(className)},
                                    {NSString::make("$classes"), NSArray::make(std::move(chain))}});
  const uint64_t uid = objects_.size();
  // Each class name gets one record, which every later object of that class reuses through
  // classes_.
  objects_.push_back(record);
  classes_.emplace(className, uid);
  return uid;
}
