// The INI writer: parse arbitrary bytes, set one entry, parse again. The
// entry reads back as written, and every other entry still reads as before.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "fuzz-check.h"
#include "platform/common/ini-edit.h"
#include "platform/common/ini-engine.h"
#include "platform/text.h"

using platform::IniDocument;

namespace {

using Name = std::pair<std::string, std::string>;  // section and key, upper-cased

// What a reader finds: for each name the value of the first section and
// first key of that name, as the profile reader hands it out ("<none>" for a
// key without a value).
std::map<Name, std::string> Readings(const IniDocument& doc) {
  std::map<Name, std::string> readings;
  for (const IniDocument::Section& section : doc.sections()) {
    const IniDocument::Section* first = doc.FindSection(section.name);
    for (const IniDocument::Entry& entry : first->entries)
      readings.try_emplace({platform::AnsiUpperCase(first->name), entry.upperKey},
                           entry.hasValue ? platform::ProfileValue(entry.value) : "<none>");
  }
  return readings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string section = input.ConsumeRandomLengthString(64);
  const std::string key = input.ConsumeRandomLengthString(64);
  const std::string value = input.ConsumeRandomLengthString(256);
  const std::string text = input.ConsumeRemainingBytesAsString();

  const std::optional<std::string> written = platform::SetIniEntry(text, section, key, value);
  if (!written) return 0;

  const IniDocument before = IniDocument::Parse(text);
  const IniDocument after = IniDocument::Parse(*written);
  const IniDocument::Section* found = after.FindSection(section);
  FUZZ_CHECK(found != nullptr);
  const IniDocument::Entry* entry = IniDocument::FindEntry(*found, key);
  FUZZ_CHECK(entry != nullptr && entry->hasValue);
  FUZZ_CHECK(entry->value == platform::TrimIniSpace(value));

  std::map<Name, std::string> expected = Readings(before);
  const Name target{platform::AnsiUpperCase(platform::TrimIniSpace(section)),
                    platform::AnsiUpperCase(platform::TrimIniSpace(key))};
  expected[target] = platform::ProfileValue(entry->value);
  FUZZ_CHECK(Readings(after) == expected);
  return 0;
}
