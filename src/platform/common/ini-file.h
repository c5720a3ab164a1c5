#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/common/ini-engine.h"

namespace platform {

/// How an INI file's bytes hold its text, told by the byte-order mark it
/// starts with: none, UTF-8 (EF BB BF), UTF-16LE (FF FE) or UTF-16BE (FE FF).
enum class IniEncoding { kAnsi, kUtf8, kUtf16Le, kUtf16Be };

/// An INI file's bytes as the engine reads them. A file without a mark is
/// its text; a file with one is read as the text after the mark, in UTF-8,
/// which the engine compares names in (IniCharset::kUtf8). The way back
/// gives every byte of the file that a change did not touch as it was.
class IniFileText {
 public:
  explicit IniFileText(std::string_view bytes);

  IniEncoding encoding() const { return encoding_; }
  IniCharset charset() const {
    return encoding_ == IniEncoding::kAnsi ? IniCharset::kSystem : IniCharset::kUtf8;
  }
  const std::string& text() const { return text_; }

  /// The bytes of this file holding another text in its encoding.
  std::string Bytes(std::string_view text) const;

 private:
  IniEncoding encoding_ = IniEncoding::kAnsi;
  std::string text_;
  std::string odd_;  // a UTF-16 file's last byte when their count is odd
};

/// A text given in the system's character set as a text of that charset
/// holds it, and back.
std::string FromSystem(std::string_view text, IniCharset charset);
std::string ToSystem(std::string_view text, IniCharset charset);

/// The bytes of an INI file after one entry has been set by SetIniEntry,
/// in the file's own encoding; a missing file is given as empty bytes and
/// comes back without a mark. Section, key and value are in the system's
/// character set; newFileLineEnd as SetIniEntry takes it. Null when
/// SetIniEntry refuses the texts.
std::optional<std::string> SetIniFileEntry(std::string_view bytes, std::string_view section,
                                           std::string_view key, std::string_view value,
                                           std::string_view newFileLineEnd);
/// Why a write of texts that SetIniFileEntry refuses fails.
inline constexpr const char* kEntryNotStorable =
    "the texts would not read back as one entry";

/// The readings of the profile functions on a parsed file, with names and
/// the value in the system's character set: the value as ReadProfileString
/// hands it out, or def; and whether the section lists a key.
std::string ReadIniValue(const IniDocument& doc, std::string_view section, std::string_view key,
                         const std::string& def);
bool IniSectionListsAKey(const IniDocument& doc, std::string_view section);
/// A stored value (blanks around it trimmed) of a text in that charset, as
/// ReadIniValue hands it out.
std::string IniEntryValue(std::string_view value, IniCharset charset);

}  // namespace platform
