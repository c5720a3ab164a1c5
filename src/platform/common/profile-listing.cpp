#include "platform/common/profile-listing.h"

#include "platform/common/ini-engine.h"

namespace platform {

std::vector<ProfileSection> ListProfileText(std::string_view text) {
  const IniDocument doc = IniDocument::Parse(text);
  std::vector<ProfileSection> sections;
  for (const IniDocument::Section& section : doc.sections()) {
    const bool headless = section.headerLine == IniDocument::kNoLine;
    if (headless && section.entries.empty()) continue;  // nothing before the first header
    ProfileSection& listed = sections.emplace_back();
    listed.name = section.name;
    listed.line = headless ? 0 : section.headerLine + 1;
    for (const IniDocument::Entry& entry : section.entries) {
      ProfileKey key;
      key.name = entry.key;
      key.stored = entry.value;
      key.value = ProfileValue(entry.value);
      key.cut = Unquoted(entry.value).size() > kMaxProfileValue;
      key.hasEquals = entry.hasValue;
      key.line = entry.line + 1;
      listed.keys.push_back(std::move(key));
    }
  }
  return sections;
}

}  // namespace platform
