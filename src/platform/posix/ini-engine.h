#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

/// A parsed INI file: sections and their keys in file order, with the line
/// each came from, so that a writer can change one line and keep the rest.
/// Names are compared by their upper-cased form, without the blanks around
/// them, which the file cannot keep either; the first of two equal sections
/// or keys is the one found.
class IniDocument {
 public:
  struct Entry {
    std::string key;
    std::string upperKey;
    std::string value;  // blanks around it trimmed, quotes still on
    size_t line;
    bool hasEquals = true;
  };
  struct Section {
    std::string name;
    size_t headerLine;
    std::vector<Entry> entries;
  };

  static IniDocument Parse(std::string_view text);

  /// The first section of that name, or null.
  const Section* FindSection(std::string_view name) const;
  /// The first entry of that key in the section, or null.
  static const Entry* FindEntry(const Section& section, std::string_view key);

  const std::vector<Section>& sections() const { return sections_; }

 private:
  std::vector<Section> sections_;
  std::unordered_map<std::string, size_t> section_index_;  // upper-cased name
};

/// A value as the profile reader hands it out: one enclosing pair of
/// matching quotes removed, cut after 2047 characters.
std::string ProfileValue(std::string_view stored);

/// The stored value without one enclosing pair of matching quotes.
std::string_view Unquoted(std::string_view stored);

/// How many characters a reading hands out at most.
constexpr size_t kMaxProfileValue = 2047;

/// Removes blanks and tabs from both ends.
std::string_view TrimBlanks(std::string_view text);

}  // namespace platform
