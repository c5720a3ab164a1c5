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
  if (pos_ >= text_.size()) return false;
  size_t end = pos_;
  while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') ++end;
  size_t next = end;
  if (next < text_.size()) next += text_.compare(next, 2, "\r\n") == 0 ? 2 : 1;
  *line = {pos_, end, next};
  pos_ = next;
  return true;
}

std::vector<IniLine> SplitIniLines(std::string_view text) {
  std::vector<IniLine> lines;
  IniLineReader reader(text);
  for (IniLine line; reader.Next(&line);) lines.push_back(line);
  return lines;
}

IniLineMeaning ReadIniLine(std::string_view text) {
  const std::string_view line = TrimIniSpace(text);
  if (line.empty()) return {IniLineMeaning::kBlank, {}, {}, false};
  const size_t close = line.front() == '[' ? line.rfind(']') : std::string_view::npos;
  if (close != std::string_view::npos)
    return {IniLineMeaning::kHeader, TrimIniSpace(line.substr(1, close - 1)), {}, false};
  if (line.front() == ';') return {IniLineMeaning::kComment, {}, {}, false};
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return {IniLineMeaning::kKey, line, {}, false};
  return {IniLineMeaning::kKey, TrimIniSpace(line.substr(0, eq)), TrimIniSpace(line.substr(eq + 1)),
          true};
}

bool SameIniName(std::string_view name, std::string_view upperName, IniCharset charset) {
  // Plain ASCII, which nearly every name is, is compared without a copy.
  bool ascii = true;
  for (char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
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
  doc.section_index_.emplace("", 0);
  Section* current = &doc.sections_.back();
  IniLineReader reader(text);
  IniLine span;
  for (size_t lineNo = 0; reader.Next(&span); ++lineNo) {
    const IniLineMeaning line = ReadIniLine(reader.TextOf(span));
    switch (line.kind) {
      case IniLineMeaning::kBlank:
        continue;
      case IniLineMeaning::kHeader: {
        std::string name(line.name);
        doc.section_index_.try_emplace(IniUpperCase(name, charset), doc.sections_.size());
        doc.sections_.push_back({std::move(name), lineNo, lineNo, {}});
        current = &doc.sections_.back();
        continue;
      }
      case IniLineMeaning::kComment:
        current->lastLine = lineNo;
        continue;
      case IniLineMeaning::kKey:
        current->lastLine = lineNo;
        current->entries.push_back({std::string(line.name), IniUpperCase(line.name, charset),
                                    std::string(line.value), line.hasValue, lineNo});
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
  if (stored.size() >= 2 && (stored.front() == '"' || stored.front() == '\'') &&
      stored.back() == stored.front())
    stored = stored.substr(1, stored.size() - 2);
  return stored;
}

std::string ProfileValue(std::string_view stored) {
  stored = stored.substr(0, stored.find('\0'));
  return std::string(Unquoted(stored).substr(0, kMaxProfileValue));
}

bool ListsAKey(const IniDocument::Section& section) {
  for (const IniDocument::Entry& entry : section.entries)
    if (entry.hasValue) return !entry.key.empty();
  return false;
}

}  // namespace platform
