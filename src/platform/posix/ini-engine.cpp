/*
 * Parses INI text in one pass into sections and entries that carry zero-based line numbers, then
 * answers lookups on the result. Parsing and both lookups trim and upper-case names alike, so
 * stored and wanted names compare directly. Sections are found through an index, keys by scanning
 * one section. Quotes survive parsing and come off in Unquoted.
 */
#include "ini-engine.h"

#include "platform/text.h"

namespace platform {

std::string_view TrimBlanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument doc;
  Section* current = nullptr;
  size_t lineNo = 0;
  // Counted in the loop header, so that skipped blank and comment lines still advance the number.
  for (size_t pos = 0; pos < text.size(); ++lineNo) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = TrimBlanks(line);
    if (line.empty() || line.front() == ';') continue;

    if (line.front() == '[') {
      // Without a ']' the rest of the line is the name. For "[ab]" close is 3, so 2 characters are
      // taken from index 1.
      size_t close = line.find(']');
      std::string name(
          TrimBlanks(line.substr(1, close == std::string_view::npos ? line.npos : close - 1)));
      doc.sections_.push_back({name, lineNo, {}});
      // Points into sections_, so it holds only until the next push_back, after which it is set
      // anew.
      current = &doc.sections_.back();
      // Leaves an existing name's index alone, so a repeated section is stored but the first one
      // is found.
      doc.section_index_.try_emplace(AnsiUpperCase(name), doc.sections_.size() - 1);
      continue;
    }
    if (!current) continue;  // keys before the first section belong to none
    size_t eq = line.find('=');
    std::string key(TrimBlanks(line.substr(0, eq)));
    std::string value(eq == std::string_view::npos ? std::string_view()
                                                   : TrimBlanks(line.substr(eq + 1)));
    std::string upper = AnsiUpperCase(key);
    current->entries.push_back(
        {std::move(key), std::move(upper), std::move(value), lineNo, eq != std::string_view::npos});
  }
  return doc;
}

const IniDocument::Section* IniDocument::FindSection(std::string_view name) const {
  auto it = section_index_.find(AnsiUpperCase(TrimBlanks(name)));
  return it == section_index_.end() ? nullptr : &sections_[it->second];
}

const IniDocument::Entry* IniDocument::FindEntry(const Section& section, std::string_view key) {
  std::string wanted = AnsiUpperCase(TrimBlanks(key));
  for (const Entry& entry : section.entries)
    if (entry.upperKey == wanted) return &entry;
  return nullptr;
}

std::string_view Unquoted(std::string_view stored) {
  // The length check keeps a lone quote from pairing with itself.
  if (stored.size() >= 2 && (stored.front() == '"' || stored.front() == '\'') &&
      stored.back() == stored.front())
    stored = stored.substr(1, stored.size() - 2);
  return stored;
}

std::string ProfileValue(std::string_view stored) {
  return std::string(Unquoted(stored).substr(0, kMaxProfileValue));
}

}  // namespace platform
