#include "IniFile.h"

#include "NumberText.h"
#include "platform/profile.h"

bool TIniFile::SectionExists(const std::string& section) const {
  return platform::ProfileSectionExists(file_name_, section);
}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& def) const {
  return platform::ReadProfileString(file_name_, section, ident, def);
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& ident,
                              int32_t def) const {
  return ReadIntegerText(ReadString(section, ident, ""), def);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& ident, bool def) const {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}
