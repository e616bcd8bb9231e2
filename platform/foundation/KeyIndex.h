// Where each key of a dictionary being built sits, so that a repeated key is found in constant time
// and building a dictionary of n keys takes time linear in n.
//
// The keys are hashed with SipHash-2-4 under a key drawn once per process, so input cannot be made of keys
// that all collide (which would make building quadratic again), as it could under a fixed, public hash.
// The index keeps entry numbers only; the caller keeps the keys and reads them back through `keyAt` (or,
// with `set`, through `text`).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

// SipHash-2-4 of `text` under this process's key.
uint64_t keyHash(std::string_view text);

class KeyIndex {
 public:
  // The number of the entry whose key is `key`, among the `count` entries indexed so far (entry i's key is
  // keyAt(i)). When there is none, `key` is indexed as entry `count`, which the caller then appends, and
  // the answer is `count`.
  template <class KeyAt>
  size_t find(std::string_view key, size_t count, const KeyAt& keyAt) {
    if ((count + 1) * 2 > slots_.size()) grow();
    const auto hash = static_cast<uint32_t>(keyHash(key));
    for (size_t i = hash;; ++i) {
      Slot& slot = slots_[i & (slots_.size() - 1)];
      if (slot.entry == 0) {
        slot = {static_cast<uint32_t>(count + 1), hash};
        return count;
      }
      if (slot.hash == hash && std::string_view(keyAt(slot.entry - 1)) == key) return slot.entry - 1;
    }
  }

  // Puts `value` under `key` in `entries`, the (key, value) pairs indexed here so far, whose keys read as
  // text through `text`: an equal key keeps its place and takes the new value, a new key is appended.
  template <class Entries, class Key, class Value, class Text>
  void set(Entries& entries, Key&& key, Value&& value, const Text& text) {
    const size_t at =
        find(text(key), entries.size(), [&](size_t i) -> decltype(auto) { return text(entries[i].first); });
    if (at == entries.size()) {
      entries.emplace_back(std::forward<Key>(key), std::forward<Value>(value));
    } else {
      entries[at].second = std::forward<Value>(value);
    }
  }

 private:
  struct Slot {
    uint32_t entry = 0;  // the entry's number plus one; 0 for an empty slot
    uint32_t hash = 0;
  };

  void grow() {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(std::max<size_t>(16, slots_.size() * 2)));
    for (const Slot& slot : old) {
      if (slot.entry == 0) continue;
      size_t i = slot.hash;
      while (slots_[i & (slots_.size() - 1)].entry != 0) ++i;
      slots_[i & (slots_.size() - 1)] = slot;
    }
  }

  std::vector<Slot> slots_;  // a power of two in size, at most half full
};
