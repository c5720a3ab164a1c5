#include "platform/common/ini-engine.h"

#include "platform/text.h"

namespace platform {

namespace {

bool IsIniSpace(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

}  // namespace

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

std::vector<IniLine> SplitIniLines(std::string_view text) {
  std::vector<IniLine> lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      lines.push_back({pos, text.size(), text.size()});
      break;
    }
    size_t next = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    lines.push_back({pos, end, next});
    pos = next;
  }
  return lines;
}

IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument doc;
  doc.sections_.push_back({"", kNoLine, kNoLine, {}});
  doc.section_index_.emplace("", 0);
  Section* current = &doc.sections_.back();
  const std::vector<IniLine> lines = SplitIniLines(text);
  for (size_t lineNo = 0; lineNo < lines.size(); ++lineNo) {
    std::string_view line =
        TrimIniSpace(text.substr(lines[lineNo].begin, lines[lineNo].end - lines[lineNo].begin));
    if (line.empty()) continue;
    size_t close = line.front() == '[' ? line.rfind(']') : std::string_view::npos;
    if (close != std::string_view::npos) {
      std::string name(TrimIniSpace(line.substr(1, close - 1)));
      doc.section_index_.try_emplace(AnsiUpperCase(name), doc.sections_.size());
      doc.sections_.push_back({std::move(name), lineNo, lineNo, {}});
      current = &doc.sections_.back();
      continue;
    }
    current->lastLine = lineNo;
    if (line.front() == ';') continue;
    size_t eq = line.find('=');
    std::string key(TrimIniSpace(line.substr(0, eq)));
    std::string value(eq == std::string_view::npos ? std::string_view()
                                                   : TrimIniSpace(line.substr(eq + 1)));
    std::string upper = AnsiUpperCase(key);
    current->entries.push_back(
        {std::move(key), std::move(upper), std::move(value), eq != std::string_view::npos, lineNo});
  }
  return doc;
}

const IniDocument::Section* IniDocument::FindSection(std::string_view name) const {
  auto it = section_index_.find(AnsiUpperCase(TrimIniSpace(name)));
  return it == section_index_.end() ? nullptr : &sections_[it->second];
}

const IniDocument::Entry* IniDocument::FindEntry(const Section& section, std::string_view key) {
  std::string wanted = AnsiUpperCase(TrimIniSpace(key));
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
