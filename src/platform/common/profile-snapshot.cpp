/*
 * Parses an INI file's bytes once and answers each reading from that document, so later changes to
 * the file do not show.
 */
#include "platform/common/ini-engine.h"
#include "platform/common/ini-file.h"
#include "platform/profile.h"

namespace platform {

ProfileSnapshot::ProfileSnapshot(std::string_view bytes) {
  const IniFileText file(bytes);
  // The document copies what it keeps, so the decoded text may end with this constructor.
  doc_ = std::make_unique<const IniDocument>(IniDocument::Parse(file.text(), file.charset()));
}

ProfileSnapshot::~ProfileSnapshot() = default;

std::string ProfileSnapshot::ReadString(const std::string& section, const std::string& key,
                                        const std::string& def) const {
  return ReadIniValue(*doc_, section, key, def);
}

bool ProfileSnapshot::SectionExists(const std::string& section) const {
  return IniSectionListsAKey(*doc_, section);
}

}  // namespace platform
