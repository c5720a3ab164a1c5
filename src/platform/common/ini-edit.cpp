// Where the INI writer puts an entry. All placement rules are here, so that
// they can be matched against another profile implementation in one place;
// they follow the Windows profile functions as far as these keep the lines
// they do not touch:
//
// - Names are found as reading finds them (ini-engine.h): the first section
//   of that name, regardless of letter case and of blanks around it, and the
//   first key of that name in it. The empty section name is the lines before
//   the first header.
// - Section, key and value are written without the blanks before them, and
//   with those after them, as the profile functions write them.
// - An existing key keeps its line: the text up to its '=' and the blanks
//   after it stay, the rest of the line becomes the new value. A line without
//   '=' gains one.
// - A new key goes on a new line right after the last line of its section
//   that is not blank, comments included (right after the header when the
//   section has no other line, at the very start for the lines before the
//   first header when there are none).
// - A new section goes at the end of the file, with no blank line before it.
// - New lines end like the file's first line (LF, CR LF or CR); a file
//   without any line end gets the caller's (the system's own). An unterminated last line is ended
//   before anything follows it.
// - Every other byte of the file stays as it was.
//
// Texts the profile functions would store so that they read back under
// other names, or break the file's lines, are refused instead (see
// Storable).
#include "platform/common/ini-edit.h"

#include "platform/common/ini-engine.h"
#include "platform/text.h"

namespace platform {

namespace {

constexpr const char* kIniSpace = " \t\v\f";

std::string_view LineEndOf(std::string_view text, std::string_view newFileLineEnd) {
  size_t end = text.find_first_of("\r\n");
  if (end == std::string_view::npos) return newFileLineEnd;
  if (text[end] == '\n') return "\n";
  return text.compare(end, 2, "\r\n") == 0 ? "\r\n" : "\r";
}

// What must come before new text placed at the end of the file.
std::string_view EndingForAppend(std::string_view text, std::string_view lineEnd) {
  if (text.empty() || text.back() == '\n' || text.back() == '\r') return {};
  return lineEnd;
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// A line break would split the entry into other lines; ']' in a section
// name, '=' in a key and a key that begins like a header or a comment would
// read back under another name, or not at all.
bool Storable(std::string_view section, std::string_view key, std::string_view value) {
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  if (section.find(']') != std::string_view::npos) return false;
  if (key.find('=') != std::string_view::npos) return false;
  std::string_view trimmed = TrimIniSpace(key);
  return trimmed.empty() || (trimmed.front() != '[' && trimmed.front() != ';');
}

// The part of an existing key line that stays: up to '=' and the blanks after it.
std::string KeptPrefix(std::string_view line) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos)
    return std::string(line.substr(0, line.find_last_not_of(kIniSpace) + 1)) + "=";
  size_t valueStart = line.find_first_not_of(kIniSpace, eq + 1);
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

// The text with new lines put after the given line, or at the start.
std::string InsertedAfter(std::string_view text, const std::optional<IniLine>& after,
                          std::string_view lineEnd, const std::string& newLines) {
  if (!after) return Spliced(text, 0, 0, newLines + std::string(lineEnd));
  if (after->next > after->end)
    return Spliced(text, after->next, after->next, newLines + std::string(lineEnd));
  // The last line of the file, unterminated.
  return Spliced(text, text.size(), text.size(),
                 std::string(lineEnd) + newLines + std::string(lineEnd));
}

// Where an entry of the file stands: the first section of the name, its
// last line that is not blank, and the first line of the key in it. Found
// in one pass that stops at the end of that section, without building the
// whole document.
struct Place {
  bool sectionFound = false;
  std::optional<IniLine> lastLine;
  std::optional<IniLine> keyLine;
};

Place Locate(std::string_view text, std::string_view section, std::string_view key,
             IniCharset charset) {
  const std::string upperSection = IniUpperCase(TrimIniSpace(section), charset);
  const std::string upperKey = IniUpperCase(TrimIniSpace(key), charset);
  Place place;
  // The lines before the first header are the section of empty name, which
  // no header ever names.
  bool inside = upperSection.empty();
  place.sectionFound = inside;
  IniLineReader reader(text);
  for (IniLine line; reader.Next(&line);) {
    if (line.kind == IniLine::kHeader) {
      if (inside) break;
      if (upperSection.empty() || !SameIniName(line.name, upperSection, charset)) continue;
      inside = place.sectionFound = true;
      place.lastLine = line;
      continue;
    }
    if (!inside) continue;
    place.lastLine = line;
    if (line.kind == IniLine::kKey && SameIniName(line.name, upperKey, charset)) {
      place.keyLine = line;
      break;
    }
  }
  return place;
}

}  // namespace

std::optional<std::string> SetIniEntry(std::string_view text, std::string_view sectionName,
                                       std::string_view keyName, std::string_view valueText,
                                       IniCharset charset, std::string_view newFileLineEnd) {
  if (!Storable(TrimIniSpace(sectionName), keyName, valueText)) return std::nullopt;
  const std::string_view section = TrimIniSpaceLeft(sectionName);
  const std::string_view key = TrimIniSpaceLeft(keyName);
  const std::string_view value = TrimIniSpaceLeft(valueText);

  const Place place = Locate(text, section, key, charset);
  const std::string_view lineEnd = LineEndOf(text, newFileLineEnd);
  const std::string entry = std::string(key) + "=" + std::string(value);
  if (!place.sectionFound) {
    std::string tail = std::string(EndingForAppend(text, lineEnd)) + "[" + std::string(section) +
                       "]" + std::string(lineEnd) + entry + std::string(lineEnd);
    return Spliced(text, text.size(), text.size(), tail);
  }
  if (const std::optional<IniLine>& line = place.keyLine) {
    std::string_view old = text.substr(line->begin, line->end - line->begin);
    return Spliced(text, line->begin, line->end, KeptPrefix(old) + std::string(value));
  }
  return InsertedAfter(text, place.lastLine, lineEnd, entry);
}

}  // namespace platform
