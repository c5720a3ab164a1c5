/*
 * Stores typed values under one current registry key. Each writer turns its value into bytes and
 * hands them to PutData, which throws when they cannot be stored, whereas OpenKey reports a
 * refusal by returning false. Both leave the reason in failure_, and the next success or a close
 * clears it.
 */
#include "Registry.h"

#include <bit>

#include "Errors.h"

namespace {

std::string LittleEndian(uint64_t bits, int size) {
  std::string bytes;
  // Shifting fixes the byte order whatever the machine's own: 258 in 4 bytes becomes 02 01 00 00.
  for (int i = 0; i < size; ++i) bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
  return bytes;
}

}  // namespace

std::string RegStringData(const std::string& value) {
  // The extra byte is the terminator that c_str() guarantees after the text.
  return std::string(value.c_str(), value.size() + 1);
}

std::string RegDwordData(int32_t value) {
  return LittleEndian(static_cast<uint32_t>(value), sizeof(uint32_t));
}

std::string RegFloatData(double value) {
  return LittleEndian(std::bit_cast<uint64_t>(value), sizeof(double));
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  std::string rest = key.starts_with('\\') ? key.substr(1) : key;
  // The root itself is only opened, never created.
  if (rest.empty()) canCreate = false;
  // Opened into a local, so a refused open leaves the current key as it was.
  platform::RegistryKey opened;
  if (!opened.Open(root_key_, rest, canCreate, &failure_)) return false;
  current_key_ = std::move(opened);
  failure_.clear();
  return true;
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  PutData(name, platform::RegistryType::kString, RegStringData(value));
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
  PutData(name, platform::RegistryType::kDword, RegDwordData(value));
}

void TRegistry::WriteFloat(const std::string& name, double value) {
  PutData(name, platform::RegistryType::kBinary, RegFloatData(value));
}

void TRegistry::CloseKey() {
  current_key_.Close();
  failure_.clear();
}

void TRegistry::PutData(const std::string& name, platform::RegistryType type,
                        std::string_view data) {
  // Kept apart from failure_, which may still hold the reason of a refused open.
  std::string error;
  if (current_key_.SetValue(name, type, data, &error)) {
    failure_.clear();
    return;
  }
  // With no key open after a refused open, its reason says more than "no key
  // is open".
  if (current_key_.IsOpen() || failure_.empty()) failure_ = error;
  throw ERegistryException("Failed to set data for '" + name + "'");
}
