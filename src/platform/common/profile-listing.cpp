#include "platform/common/profile-listing.h"

#include "platform/common/ini-engine.h"
#include "platform/common/ini-file.h"

namespace platform {

// Read as the readings read the file: one with a byte-order mark as its text
// after the mark, with names and values in the system's character set.
std::vector<ProfileSection> ListProfileText(std::string_view bytes) {
  const IniFileText file(bytes);
  const IniCharset charset = file.charset();
  std::vector<ProfileSection> sections;
  IniLineReader reader(file.text());
  for (IniLine line; reader.Next(&line);) {
    if (line.kind == IniLine::kHeader) {
      sections.push_back({ToSystem(line.name, charset), line.number + 1, {}});
      continue;
    }
    if (line.kind != IniLine::kKey) continue;
    // Keys before the first header list under the empty name, at line 0.
    if (sections.empty()) sections.push_back({"", 0, {}});
    ProfileKey& key = sections.back().keys.emplace_back();
    key.name = ToSystem(line.name, charset);
    key.stored = ToSystem(line.value, charset);
    key.value = IniEntryValue(line.value, charset);
    key.cut = Unquoted(line.value).size() > kMaxProfileValue;
    key.hasEquals = line.hasValue;
    key.line = line.number + 1;
  }
  return sections;
}

}  // namespace platform
