// Keyed coding: the coder that archivers and unarchivers present to the objects they encode and decode,
// and the protocol that a class adopts to be archived.
//
// A class that adopts NSCoding and registers itself under its name (RegisterClass) can be archived with
// NSKeyedArchiver and unarchived with NSKeyedUnarchiver (KeyedArchive.h). Decoding makes a fresh instance
// with the class's plain initialiser and calls initWithCoder on it.
//
// Not modelled: typed decoding (decodeIntForKey: and friends), secure coding, non-keyed coding,
// replacement classes for archiving.
#pragma once

#include <string>
#include <vector>

#include "platform/runtime/NSException.h"
#include "platform/runtime/Object.h"

class NSCoder {
 public:
  virtual ~NSCoder() = default;

  // Decoding. Raises NSException (NSInvalidUnarchiveOperationException) on a damaged archive.
  // The object stored under `key`, of whatever class; null when the key is absent or holds the null reference.
  virtual Id decodeObjectForKey(const std::string& key) { notA("decoder", key); }
  virtual bool containsValueForKey(const std::string& key) { notA("decoder", key); }
  // Foundation's own classes keep some fields inline rather than as object references: a string, data or
  // number stored under `key` as it is, or null when the key is absent.
  virtual Id decodeValueForKey(const std::string& key) { notA("decoder", key); }
  // An inline list of object references under `key` (the members of a collection); empty when absent.
  virtual std::vector<Id> decodeArrayOfObjectsForKey(const std::string& key) { notA("decoder", key); }

  // Encoding, the counterparts of the above. A null object is written as the null reference.
  virtual void encodeObjectForKey(const Id& object, const std::string& key) { (void)object, notA("encoder", key); }
  virtual void encodeValueForKey(const Id& value, const std::string& key) { (void)value, notA("encoder", key); }
  virtual void encodeArrayOfObjectsForKey(const std::vector<Id>& objects, const std::string& key) {
    (void)objects, notA("encoder", key);
  }

 private:
  [[noreturn]] static void notA(const char* role, const std::string& key) {
    NSException::raise(NSInvalidArgumentException, std::string("this coder is not a ") + role + " (key " + key + ")");
  }
};

class NSCoding {
 public:
  virtual ~NSCoding() = default;
  // Called on a fresh instance: the decoded object (this one, or one that stands for it), or null.
  virtual Id initWithCoder(NSCoder& coder) = 0;
  virtual void encodeWithCoder(NSCoder& coder) const = 0;
};
