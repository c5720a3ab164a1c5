#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// INI (profile) files. Names are matched without regard to case; each call
// sees the file as it is at that moment.
namespace platform {

/// The value of a key with blanks and one enclosing pair of quotes removed,
/// at most 2047 characters; def when the file, section or key is missing.
std::string ReadProfileString(const std::string& path, const std::string& section,
                              const std::string& key, const std::string& def);

/// True when the section lists at least one key.
bool ProfileSectionExists(const std::string& path, const std::string& section);

class IniDocument;

/// An INI file's bytes, taken once and parsed: its readings give what
/// ReadProfileString and ProfileSectionExists give for a file of those
/// bytes, whatever the file on disk holds by then.
class ProfileSnapshot {
 public:
  explicit ProfileSnapshot(std::string_view bytes);
  ~ProfileSnapshot();
  ProfileSnapshot(const ProfileSnapshot&) = delete;
  ProfileSnapshot& operator=(const ProfileSnapshot&) = delete;

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  bool SectionExists(const std::string& section) const;

 private:
  std::unique_ptr<const IniDocument> doc_;
};

/// Sets one entry, creating a missing file; the file is replaced as a whole,
/// so a failure leaves it as it was. Empty texts are written as empty texts.
/// False when the file cannot be written (its directory missing, something
/// else in its place, the write refused) or the texts cannot be stored as one
/// entry (a line break, ']' in the section, '=' in the key); the reason is
/// in *error when asked.
bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value, std::string* error = nullptr);

/// The line end of an INI file made anew on this system (LF on Linux, CR LF
/// on Windows), as WriteProfileString ends the lines of a new file.
std::string_view NewFileLineEnd();

/// Whether WriteProfileString can store these texts as one entry; it
/// refuses the others without touching the file.
bool ProfileEntryStorable(const std::string& section, const std::string& key,
                          const std::string& value);

/// One key line of an INI file, as the profile reader sees it.
struct ProfileKey {
  std::string name;       // blanks around it removed
  std::string stored;     // the text after '=', blanks around it removed, quotes kept
  std::string value;      // what ReadProfileString hands out for this line
  bool cut = false;       // the value is longer than a reading hands out
  bool hasEquals = true;  // false: a line without '=', which the profile functions read as missing
  size_t line = 0;        // counted from 1
};

/// One section header of an INI file with the key lines below it.
struct ProfileSection {
  std::string name;  // blanks around it removed
  size_t line = 0;   // of the header, counted from 1; 0: the lines before the first header
  std::vector<ProfileKey> keys;
};

/// Every section header and key line of an INI file in file order,
/// duplicates included, for reports about the file; the readings above see
/// only the first of two equal names. Reads, never writes. False, with the
/// system's reason in *error, when the file cannot be read. When asked,
/// *bytes receives the bytes listed, for a ProfileSnapshot whose readings
/// then agree with the listing whatever happens to the file meanwhile.
bool ListProfile(const std::string& path, std::vector<ProfileSection>* sections, std::string* error,
                 std::string* bytes = nullptr);

}  // namespace platform
