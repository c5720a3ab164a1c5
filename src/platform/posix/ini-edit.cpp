// Where the INI writer puts an entry. All placement rules are here, so that
// they can be matched against another profile implementation in one place:
//
// - Section and key names are written without the blanks around them, which
//   reading ignores, and are found as reading finds them: the first section
//   of that name, regardless of letter case, and the first key of that name
//   in it.
// - An existing key keeps its line: the text up to its '=' and the blanks
//   after it stay, the rest of the line becomes the new value. A line without
//   '=' gains one.
// - A new key goes on a new line right after the last key of its section
//   (after the header when it has none), before any comment or blank line
//   that follows.
// - A new section goes at the end of the file, with no blank line before it.
// - The value is written as given; reading drops blanks around it and one
//   pair of enclosing quotes.
// - New lines end like the file's first line; a file without any line end
//   gets "\n". An unterminated last line is ended before anything follows it.
// - Every other byte of the file stays as it was.
#include "ini-edit.h"

#include <vector>

#include "ini-engine.h"

namespace platform {

namespace {

constexpr std::string_view kNewFileLineEnd = "\n";

// One line of the file as the reader splits it: [begin, end) is its text
// without the line end, next the first byte of the following line.
struct Line {
  size_t begin;
  size_t end;
  size_t next;
};

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t newline = text.find('\n', pos);
    size_t end = newline == std::string_view::npos ? text.size() : newline;
    size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
    if (end > pos && text[end - 1] == '\r') --end;
    lines.push_back({pos, end, next});
    pos = next;
  }
  return lines;
}

std::string_view LineEndOf(std::string_view text) {
  size_t newline = text.find('\n');
  if (newline == std::string_view::npos) return kNewFileLineEnd;
  return newline > 0 && text[newline - 1] == '\r' ? "\r\n" : "\n";
}

// What must come before new text placed at the end of the file.
std::string_view EndingForAppend(std::string_view text, std::string_view lineEnd) {
  if (text.empty() || text.back() == '\n') return {};
  return text.back() == '\r' ? "\n" : lineEnd;
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

bool Storable(std::string_view section, std::string_view key, std::string_view value) {
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  if (section.find(']') != std::string_view::npos) return false;
  if (key.find('=') != std::string_view::npos) return false;
  return key.empty() || (key.front() != '[' && key.front() != ';');
}

// The part of an existing key line that stays: up to '=' and the blanks after it.
std::string KeptPrefix(std::string_view line) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return std::string(line) + "=";
  }
  size_t valueStart = line.find_first_not_of(" \t", eq + 1);
  if (valueStart == std::string_view::npos) valueStart = line.size();
  return std::string(line.substr(0, valueStart));
}

std::string Spliced(std::string_view text, size_t from, size_t to, std::string_view insert) {
  std::string result;
  result.reserve(text.size() + insert.size());
  result.append(text.substr(0, from));
  result.append(insert);
  result.append(text.substr(to));
  return result;
}

}  // namespace

std::optional<std::string> SetIniEntry(std::string_view text, std::string_view sectionName,
                                       std::string_view keyName, std::string_view value) {
  const std::string_view section = TrimBlanks(sectionName);
  const std::string_view key = TrimBlanks(keyName);
  if (!Storable(section, key, value)) return std::nullopt;

  const IniDocument doc = IniDocument::Parse(text);
  const std::string_view lineEnd = LineEndOf(text);
  const std::string entry = std::string(key) + "=" + std::string(value);
  const IniDocument::Section* found = doc.FindSection(section);
  if (!found) {
    std::string tail = std::string(EndingForAppend(text, lineEnd)) + "[" + std::string(section) +
                       "]" + std::string(lineEnd) + entry + std::string(lineEnd);
    return Spliced(text, text.size(), text.size(), tail);
  }

  const std::vector<Line> lines = SplitLines(text);
  if (const IniDocument::Entry* existing = IniDocument::FindEntry(*found, key)) {
    const Line& line = lines[existing->line];
    std::string_view old = text.substr(line.begin, line.end - line.begin);
    return Spliced(text, line.begin, line.end, KeptPrefix(old) + std::string(value));
  }

  const Line& last = lines[found->entries.empty() ? found->headerLine : found->entries.back().line];
  if (last.next < text.size() || text.back() == '\n')
    return Spliced(text, last.next, last.next, entry + std::string(lineEnd));
  std::string tail = std::string(EndingForAppend(text, lineEnd)) + entry + std::string(lineEnd);
  return Spliced(text, text.size(), text.size(), tail);
}

}  // namespace platform
