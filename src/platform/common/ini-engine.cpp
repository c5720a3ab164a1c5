/*
 * Splits INI text into classified lines, builds a searchable document from them and turns stored
 * values into the form a reading hands out. Parse files the lines of IniLineReader under sections,
 * and the lookups upper-case the wanted name as Parse did, so both need the same charset. An
 * IniLine only views the caller's text, which must outlive it, while an IniDocument owns copies.
 */
#include "platform/common/ini-engine.h"

#include "platform/text.h"

namespace platform {

namespace {

bool IsIniSpace(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

}  // namespace

std::string IniUpperCase(std::string_view name, IniCharset charset) {
  return charset == IniCharset::kUtf8 ? Utf8UpperCase(name) : AnsiUpperCase(name);
}

std::string_view TrimBlanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view TrimIniSpaceLeft(std::string_view text) {
  while (!text.empty() && IsIniSpace(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view TrimIniSpace(std::string_view text) {
  text = TrimIniSpaceLeft(text);
  while (!text.empty() && IsIniSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool IniLineReader::Next(IniLine* line) {
  while (pos_ < text_.size()) {
    const size_t begin = pos_;
    size_t end = begin;
    while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') ++end;
    size_t next = end;
    // A CR LF pair is passed as one line end, so it yields no extra blank line. At the last byte
    // compare sees one character only, so a final CR counts as one.
    if (next < text_.size()) next += text_.compare(next, 2, "\r\n") == 0 ? 2 : 1;
    pos_ = next;
    // Counted before blank lines are skipped: in "a=1", "", "b=2" the key b has number 2.
    const size_t number = number_++;

    const std::string_view text = TrimIniSpace(text_.substr(begin, end - begin));
    if (text.empty()) continue;
    *line = {begin, end, next, number, IniLine::kKey, text, {}, false};
    const size_t close = text.front() == '[' ? text.rfind(']') : std::string_view::npos;
    if (close != std::string_view::npos) {
      line->kind = IniLine::kHeader;
      // The last ']' closes the name: "[a]b] x" names the section "a]b", and "[]" gives an empty
      // name.
      line->name = TrimIniSpace(text.substr(1, close - 1));
    } else if (text.front() == ';') {
      line->kind = IniLine::kComment;
      line->name = {};
    } else if (const size_t eq = text.find('='); eq != std::string_view::npos) {
      line->name = TrimIniSpace(text.substr(0, eq));
      line->value = TrimIniSpace(text.substr(eq + 1));
      line->hasValue = true;
    }
    return true;
  }
  return false;
}

bool SameIniName(std::string_view name, std::string_view upperName, IniCharset charset) {
  // Plain ASCII, which nearly every name is, is compared without a copy.
  bool ascii = true;
  for (char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // Beyond ASCII the upper-cased form depends on the charset and may differ in length, so the size
  // check below holds for ASCII only.
  if (!ascii) return IniUpperCase(name, charset) == upperName;
  if (name.size() != upperName.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upperName[i]) return false;
  }
  return true;
}

IniDocument IniDocument::Parse(std::string_view text, IniCharset charset) {
  IniDocument doc;
  doc.charset_ = charset;
  doc.sections_.push_back({"", kNoLine, kNoLine, {}});
  // Taken before any header is read, so a "[]" line later cannot claim the empty name.
  doc.section_index_.emplace("", 0);
  Section* current = &doc.sections_.back();
  IniLineReader reader(text);
  for (IniLine line; reader.Next(&line);) {
    switch (line.kind) {
      case IniLine::kHeader: {
        std::string name(line.name);
        // The size before push_back is the new section's index. A repeated name keeps its first
        // index, so the later section is stored but FindSection does not return it.
        doc.section_index_.try_emplace(IniUpperCase(name, charset), doc.sections_.size());
        doc.sections_.push_back({std::move(name), line.number, line.number, {}});
        // Taken anew after each push_back, which may move the sections.
        current = &doc.sections_.back();
        continue;
      }
      case IniLine::kComment:
        current->lastLine = line.number;
        continue;
      case IniLine::kKey:
        current->lastLine = line.number;
        current->entries.push_back({std::string(line.name), IniUpperCase(line.name, charset),
                                    std::string(line.value), line.hasValue, line.number});
        continue;
    }
  }
  return doc;
}

const IniDocument::Section* IniDocument::FindSection(std::string_view name) const {
  auto it = section_index_.find(IniUpperCase(TrimIniSpace(name), charset_));
  return it == section_index_.end() ? nullptr : &sections_[it->second];
}

const IniDocument::Entry* IniDocument::FindEntry(const Section& section, std::string_view key,
                                                 IniCharset charset) {
  std::string wanted = IniUpperCase(TrimIniSpace(key), charset);
  for (const Entry& entry : section.entries)
    if (entry.upperKey == wanted) return &entry;
  return nullptr;
}

std::string_view Unquoted(std::string_view stored) {
  // The size check keeps a lone quote from counting as both ends of a pair.
  if (stored.size() >= 2 && (stored.front() == '"' || stored.front() == '\'') &&
      stored.back() == stored.front())
    stored = stored.substr(1, stored.size() - 2);
  return stored;
}

std::string ProfileValue(std::string_view stored) {
  stored = stored.substr(0, stored.find('\0'));
  // Quotes come off before the cut, so a quoted value of 2049 bytes still gives all 2047 between
  // them.
  return std::string(Unquoted(stored).substr(0, kMaxProfileValue));
}

// The first entry with a value decides alone: after "a" and "=1", a later "b=2" no longer matters
// and the result is false.
bool ListsAKey(const IniDocument::Section& section) {
  for (const IniDocument::Entry& entry : section.entries)
    if (entry.hasValue) return !entry.key.empty();
  return false;
}

}  // namespace platform
