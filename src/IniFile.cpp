/*
 * Reads and writes INI values: flags are read as integers and integers as text, which comes from
 * the held snapshot or else from the file, while writes go past the snapshot and so are not seen
 * by its readings.
 */
#include "IniFile.h"

#include "Errors.h"
#include "NumberText.h"
#include "platform/profile.h"

namespace {

// The text as a zero-terminated string hands it over.
std::string UpToZero(const std::string& text) {
  // Without a zero byte find gives npos, and substr then keeps the whole text.
  return text.substr(0, text.find('\0'));
}

}  // namespace

bool TIniFile::SectionExists(const std::string& section) const {
  if (content_) return content_->SectionExists(section);
  return platform::ProfileSectionExists(file_name_, section);
}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& def) const {
  if (content_) return content_->ReadString(section, ident, def);
  return platform::ReadProfileString(file_name_, section, ident, def);
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& ident,
                              int32_t def) const {
  // A missing key reads as empty text, which is no number, so it gives def just as a malformed
  // value like 12a does.
  return ReadIntegerText(ReadString(section, ident, ""), def);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& ident, bool def) const {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& ident,
                           const std::string& value) const {
  if (!platform::WriteProfileString(file_name_, UpToZero(section), UpToZero(ident),
                                    UpToZero(value)))
    throw EIniFileException("Unable to write to " + file_name_);
}
