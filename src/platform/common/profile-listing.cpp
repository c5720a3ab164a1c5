#include "platform/common/profile-listing.h"

#include "platform/common/ini-engine.h"
#include "platform/common/ini-file.h"

namespace platform {

// Read as the readings read the file: one with a byte-order mark as its text
// after the mark, with names and values in the system's character set.
std::vector<ProfileSection> ListProfileText(std::string_view bytes) {
  const IniFileText file(bytes);
  const IniCharset charset = file.charset();
  const IniDocument doc = IniDocument::Parse(file.text(), charset);
  std::vector<ProfileSection> sections;
  for (const IniDocument::Section& section : doc.sections()) {
    const bool headless = section.headerLine == IniDocument::kNoLine;
    if (headless && section.entries.empty()) continue;  // nothing before the first header
    ProfileSection& listed = sections.emplace_back();
    listed.name = ToSystem(section.name, charset);
    listed.line = headless ? 0 : section.headerLine + 1;
    for (const IniDocument::Entry& entry : section.entries) {
      ProfileKey key;
      key.name = ToSystem(entry.key, charset);
      key.stored = ToSystem(entry.value, charset);
      key.value = IniEntryValue(entry, charset);
      key.cut = Unquoted(entry.value).size() > kMaxProfileValue;
      key.hasEquals = entry.hasValue;
      key.line = entry.line + 1;
      listed.keys.push_back(std::move(key));
    }
  }
  return sections;
}

}  // namespace platform
