/*
 * Turns a run's journal into text and back. RenderJournal writes the header, the script, one line
 * a step and the end line, escaping the fields one by one; ParseJournal splits at the tabs first
 * and unescapes after, then has ParseStep check the field count and rebuild the step. The kind
 * words and the field order in KindName, Fields and ParseStep must therefore agree. A line counts
 * only together with its line feed, so a tail cut short is not taken for a whole line.
 */
#include "Journal.h"

#include <algorithm>
#include <charconv>

#include "platform/registry.h"

namespace {

constexpr const char* kHeader = "upd journal 1";
constexpr const char* kDigits = "0123456789ABCDEF";

// A field, with what would break a line or a field written as %XX.
std::string Escaped(const std::string& text) {
  // Bytes are taken as unsigned so that those from 0x80 up, as in UTF-8 names, pass unchanged
  // instead of comparing below 0x20. The percent sign is escaped too, which keeps the reading
  // unambiguous: 5% and a tab become 5%25%09.
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F || c == '%') {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> Unescaped(const std::string& field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    // Two digits must follow the percent sign: with %4 at the end, i + 2 equals the size and the
    // field is refused.
    if (i + 2 >= field.size()) return std::nullopt;
    const int high = HexDigit(field[i + 1]), low = HexDigit(field[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// Bytes as hexadecimal digits, two a byte.
std::string Hex(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::optional<std::string> FromHex(const std::string& text) {
  // An odd count would leave half a byte, so the text is refused; empty text gives empty bytes, as
  // a value without data needs.
  if (text.size() % 2) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
  }
  return out;
}

// A name outside the table gives nothing, which makes ParseStep refuse the step. The comparison is
// exact, letter case included.
std::optional<uint32_t> RootByName(const std::string& name) {
  for (const platform::RootKey& root : platform::kRootKeys)
    if (name == root.name) return root.handle;
  return std::nullopt;
}

std::string RootName(uint32_t root) {
  return platform::RootKeyName(root).value_or(std::to_string(root));
}

const char* KindName(TJournalStep::Kind kind) {
  switch (kind) {
    case TJournalStep::kFolder:
      return "folder";
    case TJournalStep::kAside:
      return "aside";
    case TJournalStep::kCopy:
      return "copy";
    case TJournalStep::kIni:
      return "ini";
    case TJournalStep::kRegKey:
      return "regkey";
    case TJournalStep::kRegValue:
      return "regvalue";
    case TJournalStep::kDelete:
      return "delete";
  }
  return "";
}

// The fields that follow the kind word, not yet escaped. An INI file or registry value that did
// not exist gets a shorter line, and ParseStep checks the count against that.
std::vector<std::string> Fields(const TJournalStep& step) {
  const char* existed = step.existed ? "existed" : "absent";
  switch (step.kind) {
    case TJournalStep::kFolder:
      return {step.path};
    case TJournalStep::kAside:
    case TJournalStep::kDelete:
      return {step.path, step.backup};
    case TJournalStep::kCopy:
      return {step.path, step.backup, step.newFile, existed};
    case TJournalStep::kIni:
      if (!step.existed) return {step.path, existed};
      // An existing file that was empty still gets its last field, as empty text, so its line
      // keeps the count that goes with the marker.
      return {step.path, existed, step.data};
    case TJournalStep::kRegKey:
      return {RootName(step.root), step.path};
    case TJournalStep::kRegValue:
      if (!step.existed) return {RootName(step.root), step.path, step.name, existed};
      return {RootName(step.root), step.path, step.name, std::to_string(step.type), Hex(step.data)};
  }
  return {};
}

std::vector<std::string> SplitLine(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  // What follows the last tab is a field too, even when empty, so there is at least one field and
  // ParseStep can read f[0].
  fields.push_back(line.substr(start));
  return fields;
}

std::optional<bool> Existed(const std::string& field) {
  if (field == "existed") return true;
  if (field == "absent") return false;
  return std::nullopt;
}

// One step from its line's fields (the kind first, unescaped); false when
// they do not make one.
bool ParseStep(const std::vector<std::string>& f, TJournalStep* step) {
  // On false the step may be partly filled; ParseJournal then drops it and fails as a whole.
  const std::string& kind = f[0];
  const size_t n = f.size();
  if (kind == "folder" && n == 2) {
    step->kind = TJournalStep::kFolder;
    step->path = f[1];
    return true;
  }
  if ((kind == "aside" || kind == "delete") && n == 3) {
    step->kind = kind == "aside" ? TJournalStep::kAside : TJournalStep::kDelete;
    step->path = f[1];
    step->backup = f[2];
    return true;
  }
  if (kind == "copy" && n == 5) {
    const std::optional<bool> existed = Existed(f[4]);
    if (!existed) return false;
    step->kind = TJournalStep::kCopy;
    step->path = f[1];
    step->backup = f[2];
    step->newFile = f[3];
    step->existed = *existed;
    return true;
  }
  if (kind == "ini" && (n == 3 || n == 4)) {
    const std::optional<bool> existed = Existed(f[2]);
    // Marker and count must agree: existed needs the content as the fourth field, and absent must
    // come without it.
    if (!existed || *existed != (n == 4)) return false;
    step->kind = TJournalStep::kIni;
    step->path = f[1];
    step->existed = *existed;
    if (n == 4) step->data = f[3];
    return true;
  }
  if ((kind == "regkey" && n == 3) || (kind == "regvalue" && (n == 5 || n == 6))) {
    const std::optional<uint32_t> root = RootByName(f[1]);
    if (!root) return false;
    step->root = *root;
    step->path = f[2];
    if (kind == "regkey") {
      step->kind = TJournalStep::kRegKey;
      return true;
    }
    step->kind = TJournalStep::kRegValue;
    step->name = f[3];
    // The step's existed stays at its default, false, which is right only because ParseJournal
    // passes a fresh step each time.
    if (n == 5) return f[4] == "absent";
    const std::optional<std::string> data = FromHex(f[5]);
    const char* end = f[4].data() + f[4].size();
    if (!data || f[4].empty() || std::from_chars(f[4].data(), end, step->type).ptr != end)
      return false;
    step->existed = true;
    step->data = *data;
    return true;
  }
  return false;
}

// The deadline of a whole confirm line; nothing for any other line.
std::optional<int64_t> ConfirmLine(const std::string& line) {
  const std::vector<std::string> fields = SplitLine(line);
  if (fields.size() != 2 || fields[0] != "confirm" || fields[1].empty()) return std::nullopt;
  int64_t by = 0;
  const char* end = fields[1].data() + fields[1].size();
  const auto [ptr, failure] = std::from_chars(fields[1].data(), end, by);
  // A ptr short of the end means that other characters follow the digits, and failure reports a
  // number beyond 64 bits; either way the line holds no deadline.
  if (failure != std::errc() || ptr != end) return std::nullopt;
  return by;
}

}  // namespace

std::string RenderJournal(const TJournal& journal) {
  std::string text = std::string(kHeader) + "\n";
  text += "script\t" + Escaped(journal.script) + "\n";
  for (const TJournalStep& step : journal.steps) {
    text += KindName(step.kind);
    for (const std::string& field : Fields(step)) {
      text += '\t';
      text += Escaped(field);
    }
    text += "\n";
  }
  text += "end\n";
  if (journal.confirmBy) text += JournalAwaiting(*journal.confirmBy);
  if (journal.committed) text += kJournalCommitted;
  return text;
}

std::string JournalAwaiting(int64_t confirmBy) {
  return "confirm\t" + std::to_string(confirmBy) + "\n";
}

bool JournalUnfinished(const std::string& text) {
  // The end line counts only when whole, at the start of the text or right after another line, so
  // a path that merely finishes with the word end does not match.
  return !text.starts_with("end\n") && text.find("\nend\n") == std::string::npos;
}

std::optional<TJournal> ParseJournal(const std::string& text, std::string* error) {
  std::vector<std::string> lines;
  // Only text closed by a line feed becomes a line. Afterwards start lies behind the last line
  // feed and equals text.size() just when nothing trails it, which the commit check below relies
  // on.
  size_t start = 0;
  for (size_t eol; (eol = text.find('\n', start)) != std::string::npos; start = eol + 1)
    lines.push_back(text.substr(start, eol - start));
  auto fail = [&](size_t line, const std::string& why) {
    *error = "line " + std::to_string(line) + ": " + why;
    return std::nullopt;
  };
  if (lines.empty() || lines[0] != kHeader) return fail(1, "not a journal of this version");
  // A step's line has a tab after its kind, so none can be mistaken for the end line.
  const auto end = std::find(lines.begin(), lines.end(), "end");
  if (end == lines.end())
    return fail(lines.size() + 1, "the journal does not end with its last line");
  TJournal journal;
  // The index behind the end line: with a header, a script, one step and the end line it is 4, and
  // the loop below runs i from 1 to 2, leaving out the header and the end line.
  const size_t after = static_cast<size_t>(end - lines.begin()) + 1;
  size_t commit = after;
  if (commit < lines.size()) {
    if (std::optional<int64_t> by = ConfirmLine(lines[commit])) {
      journal.confirmBy = by;
      ++commit;
    }
  }
  // Exactly the one line, whole, commits; a part of it is a commit cut short.
  journal.committed =
      commit + 1 == lines.size() && lines[commit] == "committed" && start == text.size();
  for (size_t i = 1; i + 1 < after; ++i) {
    std::vector<std::string> fields = SplitLine(lines[i]);
    for (std::string& field : fields) {
      std::optional<std::string> plain = Unescaped(field);
      // The index i counts from 0, the line in the message from 1.
      if (!plain) return fail(i + 1, "a field is not escaped as it should be");
      field = std::move(*plain);
    }
    if (i == 1) {
      if (fields.size() != 2 || fields[0] != "script") return fail(2, "no script");
      journal.script = fields[1];
      continue;
    }
    TJournalStep step;
    if (!ParseStep(fields, &step)) return fail(i + 1, "not a step: " + fields[0]);
    journal.steps.push_back(std::move(step));
  }
  // When the end line follows the header directly, after is 2 and the loop has not run at all, so
  // the missing script is caught here.
  if (after < 3) return fail(2, "no script");
  return journal;
}

std::string JournalPath(const std::string& toolDir) {
  // The directory must end with its separator, since none is put in between: /opt/shop/ gives
  // /opt/shop/update.journal.
  return toolDir + "update.journal";
}
