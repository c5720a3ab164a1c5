// The INI reader on arbitrary bytes, NUL bytes included: every section and
// key it lists can be found again by its own name, and the value handed out
// keeps the profile reader's limits.
#include <cstdint>
#include <string_view>

#include "fuzz-check.h"
#include "platform/common/ini-engine.h"

using platform::IniDocument;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const IniDocument doc = IniDocument::Parse(text);
  for (const IniDocument::Section& section : doc.sections()) {
    const IniDocument::Section* found = doc.FindSection(section.name);
    FUZZ_CHECK(found != nullptr);
    FUZZ_CHECK(found <= &section);  // the first of equal names wins
    const bool implicit = section.headerLine == IniDocument::kNoLine;
    FUZZ_CHECK(implicit == (&section == &doc.sections().front()));
    FUZZ_CHECK(implicit || section.headerLine <= section.lastLine);
    for (const IniDocument::Entry& entry : section.entries) {
      FUZZ_CHECK(implicit || entry.line > section.headerLine);
      FUZZ_CHECK(entry.line <= section.lastLine);
      FUZZ_CHECK(entry.key == platform::TrimIniSpace(entry.key));
      FUZZ_CHECK(entry.value == platform::TrimIniSpace(entry.value));
      FUZZ_CHECK(entry.hasValue || entry.value.empty());
      const IniDocument::Entry* first = IniDocument::FindEntry(*found, entry.key);
      if (found == &section) FUZZ_CHECK(first != nullptr && first <= &entry);
      const std::string value = platform::ProfileValue(entry.value);
      FUZZ_CHECK(value.size() <= 2047);
      FUZZ_CHECK(entry.value.find(value) != std::string::npos);
    }
  }
  return 0;
}
