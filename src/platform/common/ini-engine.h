#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

/// The character set of a text the engine reads: the system's, as a file
/// without a byte-order mark holds it, or UTF-8, as a file with one is
/// decoded (ini-file.h).
enum class IniCharset { kSystem, kUtf8 };

/// A name upper-cased as the reader compares names in that character set.
std::string IniUpperCase(std::string_view name, IniCharset charset);

/// A parsed INI file: sections and their keys in file order, with the line
/// each came from, so that a writer can change one line and keep the rest.
/// The file is read as the Windows profile functions read it:
/// - a line ends at LF, CR LF or a lone CR;
/// - blanks, tabs, vertical tabs and form feeds around a line, a name or a
///   value do not count;
/// - a header is a line that begins with '[' and holds a ']': its name runs
///   to the last ']'; a '[' line without ']' is a key line;
/// - the lines before the first header form a section of empty name;
/// - a line starting ';' is a comment; any other line is a key, with its
///   value after the first '=', or without a value when it has none;
/// - names are compared by their upper-cased form; the first of two equal
///   sections or keys is the one found.
class IniDocument {
 public:
  static constexpr size_t kNoLine = static_cast<size_t>(-1);

  struct Entry {
    std::string key;
    std::string upperKey;
    std::string value;  // blanks around it trimmed, quotes still on
    bool hasValue;      // false for a line without '='
    size_t line;
  };
  struct Section {
    std::string name;
    size_t headerLine;  // kNoLine for the lines before the first header
    size_t lastLine;    // its last line that is not blank, kNoLine when none
    std::vector<Entry> entries;
  };

  static IniDocument Parse(std::string_view text, IniCharset charset = IniCharset::kSystem);

  /// The first section of that name, or null. The empty name always finds
  /// the lines before the first header.
  const Section* FindSection(std::string_view name) const;
  /// The first entry of that key in the section, or null; the charset is
  /// the document's.
  static const Entry* FindEntry(const Section& section, std::string_view key,
                                IniCharset charset = IniCharset::kSystem);

  IniCharset charset() const { return charset_; }

  /// Every section, the one of the lines before the first header first.
  const std::vector<Section>& sections() const { return sections_; }

 private:
  std::vector<Section> sections_;
  IniCharset charset_ = IniCharset::kSystem;
  std::unordered_map<std::string, size_t> section_index_;  // upper-cased name
};

/// One line of an INI text that is not blank, and what it is to the reader
/// by the rules of IniDocument: [begin, end) is its text without the line
/// end, next the first byte of the following line, number its place among
/// all lines (blank ones included) from 0.
struct IniLine {
  enum Kind { kHeader, kComment, kKey };
  size_t begin;
  size_t end;
  size_t next;
  size_t number;
  Kind kind;
  std::string_view name;   // a header's section, a key line's key; trimmed
  std::string_view value;  // a key line's value, trimmed
  bool hasValue;           // whether a key line holds '='
};

/// The one reader of INI lines: every user (the document, the writer's
/// search, the section index, the listing) walks a text with it, so that
/// where a line ends and what it means is decided here only.
class IniLineReader {
 public:
  explicit IniLineReader(std::string_view text) : text_(text) {}
  /// The next line that is not blank, or false at the end of the text.
  bool Next(IniLine* line);

 private:
  std::string_view text_;
  size_t pos_ = 0;
  size_t number_ = 0;
};

/// Whether a name read from a file is the one given upper-cased, compared
/// as the reader compares names.
bool SameIniName(std::string_view name, std::string_view upperName,
                 IniCharset charset = IniCharset::kSystem);

/// A value as the profile reader hands it out: up to a zero byte, one
/// enclosing pair of matching quotes removed, cut after 2047 characters.
std::string ProfileValue(std::string_view stored);

/// Whether the section lists a key first, as the profile functions' key
/// list does: keys with a value only, and the list reads as empty when its
/// first key has an empty name.
bool ListsAKey(const IniDocument::Section& section);

/// The stored value without one enclosing pair of matching quotes.
std::string_view Unquoted(std::string_view stored);

/// How many characters a reading hands out at most.
constexpr size_t kMaxProfileValue = 2047;

/// Removes blanks and tabs from both ends.
std::string_view TrimBlanks(std::string_view text);

/// Removes blanks, tabs, vertical tabs and form feeds from both ends, or
/// from the start only.
std::string_view TrimIniSpace(std::string_view text);
std::string_view TrimIniSpaceLeft(std::string_view text);

}  // namespace platform
