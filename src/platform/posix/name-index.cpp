/*
 * Keeps name hashes in one array, probed slot by slot and wrapping at its end. The size is a power
 * of two, so a mask picks the starting slot. Add grows the table before more than half is used,
 * which guarantees the empty slot that ends a miss.
 */
#include "name-index.h"

namespace platform {

uint32_t NameHashes::Hash(const std::string& upperName) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : upperName) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash <= kGone ? hash + 2 : hash;  // the two markers are no hash
}

size_t NameHashes::Find(uint32_t hash) const {
  if (slots_.empty()) return 0;
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    if (slots_[i] == hash) return i;
    if (slots_[i] == kEmpty) return slots_.size();
  }
}

void NameHashes::Grow() {
  std::vector<uint32_t> old;
  old.swap(slots_);
  size_t live = 0;
  for (uint32_t slot : old) live += slot > kGone;
  // With 32 live hashes 5 * 33 / 2 is 82, so the size becomes 128; with 10 live it is 27, and 64
  // will do.
  size_t size = 64;
  while (size < 5 * (live + 1) / 2) size *= 2;  // at most 40% full, so growing is rare
  slots_.assign(size, kEmpty);
  used_ = 0;
  const size_t mask = size - 1;
  for (uint32_t slot : old) {
    if (slot <= kGone) continue;
    size_t i = slot & mask;
    while (slots_[i] != kEmpty) i = (i + 1) & mask;
    slots_[i] = slot;
    ++used_;
  }
}

void NameHashes::Add(const std::string& upperName) {
  if (2 * (used_ + 1) > slots_.size()) Grow();
  const uint32_t hash = Hash(upperName);
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i] > kGone) i = (i + 1) & mask;
  if (slots_[i] == kEmpty) ++used_;
  slots_[i] = hash;
}

void NameHashes::Remove(const std::string& upperName) {
  const size_t i = Find(Hash(upperName));
  // Marked rather than emptied, as an empty slot would hide hashes placed past it. used_ stays,
  // since the marker still lengthens probes.
  if (i < slots_.size()) slots_[i] = kGone;
}

bool NameHashes::MayContain(const std::string& upperName) const {
  return Find(Hash(upperName)) < slots_.size();
}

}  // namespace platform
