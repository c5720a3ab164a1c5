/*
 * Splits REGEDIT4 text into a preamble and a list of keys with their raw lines, edits that list,
 * and joins the pieces again in the same order. Text that was parsed and not edited therefore
 * comes out as it was read, save for a line end added where the last line had none. Lookups
 * compare upper-cased path parts and gather each header of the same path, since a key may be
 * written more than once. The edits count on every stored piece ending with a line end, which
 * Parse and the line builders see to.
 */
#include "reg-document.h"

#include <algorithm>
#include <cctype>

#include "platform/common/ini-engine.h"
#include "platform/text.h"

namespace platform {

namespace {

constexpr uint32_t kString = 1;  // REG_SZ
constexpr uint32_t kBinary = 3;  // REG_BINARY
constexpr uint32_t kDword = 4;   // REG_DWORD
// Counts the text of a line up to and with the comma after a byte; the backslash that continues
// the line comes on top of it.
constexpr size_t kHexLineWidth = 77;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Eight digits are the most that fit 32 bits, so the value cannot overflow. "7b" gives 7 * 16 + 11
// = 123.
std::optional<uint32_t> ParseHexNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : digits) {
    int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  return value;
}

// The width is a minimum and cuts nothing off: 123 at width 8 gives "0000007b", and 7 at width 1
// gives "7". Digits come out lowest first, hence the insertion at the front.
std::string Hex(uint32_t value, int width) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), digits[value & 0xF]);
    value >>= 4;
  } while (value != 0 || static_cast<int>(out.size()) < width);
  return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  // The length is tested first because std::equal reads as many characters of the text as the
  // prefix has.
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           // std::tolower is undefined for negative values, which a plain char from 0x80 up may
           // be.
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

// Keeps one part for each part, so an index into the upper-cased path is also good for the path
// itself.
std::vector<std::string> UpperParts(const std::vector<std::string>& path) {
  std::vector<std::string> upper;
  for (const std::string& part : path) upper.push_back(AnsiUpperCase(part));
  return upper;
}

bool IsPrefix(const std::vector<std::string>& prefix, const std::vector<std::string>& path) {
  // A path is a prefix of itself, and the empty path (the root key) is one of every path.
  return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // The two characters Unquote accepts after a backslash; C:\a is written as "C:\\a".
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + '"';
}

// The quoted string starting at text[*pos]; *pos ends after its closing quote.
std::optional<std::string> Unquote(std::string_view text, size_t* pos) {
  std::string out;
  // Starts behind the opening quote, which the caller has already seen. On failure *pos stays as
  // it was.
  for (size_t i = *pos + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      *pos = i + 1;
      return out;
    }
    if (c == '\\') {
      // Steps over the backslash, so that an escaped quote does not end the string. Any other
      // escape, or a backslash at the very end, is refused rather than taken literally.
      if (++i == text.size() || (text[i] != '\\' && text[i] != '"')) return std::nullopt;
      c = text[i];
    }
    out += c;
  }
  return std::nullopt;
}

// A text of REG_SZ that a quoted string can hold: one terminating zero and
// no control character but the tab, so that the line stays one plain line.
bool IsPlainText(std::string_view data) {
  if (data.empty() || data.back() != '\0') return false;
  // With the terminating zero gone, any further zero byte counts as a control character below, so
  // a text with zeros inside it is written as hex data instead.
  data.remove_suffix(1);
  return std::none_of(data.begin(), data.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
  });
}

std::optional<std::string> ParseHexBytes(std::string_view list) {
  std::string bytes;
  list = TrimBlanks(list);
  // No bytes at all is valid data, but an empty item is not: "00,,01" and "00," both fail at the
  // two-digit test.
  if (list.empty()) return bytes;
  for (;;) {
    size_t comma = list.find(',');
    std::string_view token = TrimBlanks(list.substr(0, comma));
    if (token.size() != 2 || HexDigit(token[0]) < 0 || HexDigit(token[1]) < 0) return std::nullopt;
    bytes += static_cast<char>(HexDigit(token[0]) * 16 + HexDigit(token[1]));
    if (comma == std::string_view::npos) return bytes;
    list.remove_prefix(comma + 1);
  }
}

// Whether the last line of a text holds nothing but blanks.
bool LastLineBlank(std::string_view text) {
  // Takes off one line end at most, so that the end of the last line is not mistaken for the start
  // of an empty one: "[A]\r\n" is not blank, "[A]\r\n\r\n" is.
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.ends_with('\r')) text.remove_suffix(1);
  size_t start = text.rfind('\n');
  return TrimBlanks(text.substr(start == std::string_view::npos ? 0 : start + 1)).empty();
}

struct PhysicalLine {
  std::string_view raw;      // with its line end
  std::string_view content;  // without it
};

// The raw parts joined give the text again. "a\r\nb" yields the contents "a" and "b"; a line end
// at the end of the text adds no empty line after it.
std::vector<PhysicalLine> SplitLines(std::string_view text) {
  std::vector<PhysicalLine> lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    size_t next = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view content = text.substr(pos, (end == std::string_view::npos ? next : end) - pos);
    if (end != std::string_view::npos && !content.empty() && content.back() == '\r')
      content.remove_suffix(1);
    lines.push_back({text.substr(pos, next - pos), content});
    pos = next;
  }
  return lines;
}

}  // namespace

// Yields at least one part and keeps empty ones: a trailing or doubled backslash gives an empty
// name, which IsValidKeyName then refuses.
std::vector<std::string> SplitKeyPath(std::string_view path) {
  std::vector<std::string> parts;
  for (;;) {
    size_t slash = path.find('\\');
    parts.emplace_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return parts;
    path.remove_prefix(slash + 1);
  }
}

bool IsValidKeyName(std::string_view name) {
  return !name.empty() && name.size() <= 255 && std::none_of(name.begin(), name.end(), [](char c) {
    // Without the cast, bytes from 0x80 up could be negative and be refused as control characters.
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == '\\';
  });
}

// eol_ can be used here because it is declared before preamble_ and so is initialized first;
// swapping the two members would break this.
RegDocument::RegDocument(std::string rootName)
    : root_name_(std::move(rootName)), preamble_("REGEDIT4" + eol_) {}

std::optional<RegDocument> RegDocument::Parse(std::string_view text, std::string rootName,
                                              std::string* error) {
  RegDocument doc(std::move(rootName));
  // Must come before the first line is looked at, as an empty text splits into no lines.
  if (text.empty()) return doc;

  std::vector<PhysicalLine> lines = SplitLines(text);
  size_t lineNo = 0;
  // Holds lineNo by reference, so the message names the line reached at that moment, also within
  // continued hex data.
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(lineNo + 1) + ": " + why;
    return std::nullopt;
  };
  if (TrimBlanks(lines[0].content) != "REGEDIT4")
    return fail("the file does not begin with REGEDIT4");
  // Only a first line ending in a bare "\n" selects that for the lines written later; one with no
  // line end at all gets "\r\n". Lines already in the file keep their own.
  doc.eol_ = lines[0].raw.ends_with("\r\n") || !lines[0].raw.ends_with("\n") ? "\r\n" : "\n";
  doc.preamble_ = std::string(lines[0].raw);
  const std::string upperRoot = AnsiUpperCase(doc.root_name_);

  // Points into doc.keys_, whose elements may move when it grows, so it is set anew after each
  // push_back.
  Key* key = nullptr;
  for (lineNo = 1; lineNo < lines.size(); ++lineNo) {
    std::string_view trimmed = TrimBlanks(lines[lineNo].content);
    Line line;
    line.raw = std::string(lines[lineNo].raw);

    if (trimmed.empty() || trimmed.front() == ';') {
      if (key)
        key->lines.push_back(std::move(line));
      else
        doc.preamble_ += line.raw;
      continue;
    }

    if (trimmed.front() == '[') {
      // A lone "[" fails here too, so the text is at least two characters long when the brackets
      // are cut off.
      if (trimmed.back() != ']') return fail("a key header without its closing bracket");
      std::string_view full = trimmed.substr(1, trimmed.size() - 2);
      size_t slash = full.find('\\');
      if (AnsiUpperCase(full.substr(0, slash)) != upperRoot)
        return fail("a key outside " + doc.root_name_);
      std::vector<std::string> path;
      // A header of the root key alone leaves the path empty, which passes the name check below.
      if (slash != std::string_view::npos) path = SplitKeyPath(full.substr(slash + 1));
      if (!std::all_of(path.begin(), path.end(), IsValidKeyName))
        return fail("a key name that the registry does not allow");
      // A header that repeats an earlier key gets an entry of its own, so that its lines stay
      // where they stand.
      doc.keys_.push_back({path, UpperParts(path), line.raw, {}});
      key = &doc.keys_.back();
      continue;
    }

    if (trimmed.front() != '"' && trimmed.front() != '@') return fail("a line that is no value");
    if (!key) return fail("a value before the first key");

    size_t pos = 0;
    if (trimmed.front() == '@') {
      pos = 1;
    } else {
      std::optional<std::string> name = Unquote(trimmed, &pos);
      if (!name) return fail("a value name without its closing quote");
      line.value.name = std::move(*name);
    }
    std::string_view rest = TrimBlanks(trimmed.substr(pos));
    if (rest.empty() || rest.front() != '=') return fail("a value without '='");
    rest = TrimBlanks(rest.substr(1));

    if (!rest.empty() && rest.front() == '"') {
      size_t end = 0;
      std::optional<std::string> data = Unquote(rest, &end);
      // Nothing may follow the closing quote, not even a comment, as it would be lost when the
      // value is rewritten.
      if (!data || end != rest.size()) return fail("a text that is not one quoted string");
      line.value.type = kString;
      // The data of a text includes its terminating zero; RenderValue takes it off again.
      line.value.data = std::move(*data) + '\0';
    } else if (StartsWithNoCase(rest, "dword:")) {
      std::optional<uint32_t> number = ParseHexNumber(rest.substr(6));
      if (!number) return fail("a dword that is not 1 to 8 hexadecimal digits");
      line.value.type = kDword;
      // Lowest byte first: dword:0000007b is stored as 7b 00 00 00.
      for (int i = 0; i < 4; ++i) line.value.data += static_cast<char>((*number >> (8 * i)) & 0xFF);
    } else if (StartsWithNoCase(rest, "hex")) {
      rest.remove_prefix(3);
      line.value.type = kBinary;
      if (!rest.empty() && rest.front() == '(') {
        size_t close = rest.find(')');
        // A missing ")" becomes a missing type, so the return below also keeps close + 1 from
        // being computed on npos. "hex(b):" gives type 11.
        std::optional<uint32_t> type = close == std::string_view::npos
                                           ? std::nullopt
                                           : ParseHexNumber(rest.substr(1, close - 1));
        if (!type) return fail("a value type that is no hexadecimal number");
        line.value.type = *type;
        rest.remove_prefix(close + 1);
      }
      if (rest.empty() || rest.front() != ':') return fail("hex data without ':'");
      std::string list(rest.substr(1));
      // A list goes on over the next lines while a line ends in a backslash.
      while (!list.empty() && list.back() == '\\') {
        list.pop_back();
        if (lineNo + 1 == lines.size())
          return fail("hex data that goes on past the end of the file");
        // Moves the outer loop's counter, so the continuing lines are not read again as lines of
        // their own. Their raw text joins this one Line, which is then replaced or deleted as a
        // whole.
        ++lineNo;
        line.raw += lines[lineNo].raw;
        // Trimmed so that a backslash with blanks after it is still the last character and
        // continues the list.
        list += TrimBlanks(lines[lineNo].content);
      }
      std::optional<std::string> bytes = ParseHexBytes(list);
      if (!bytes) return fail("hex data that is not a list of two-digit bytes");
      line.value.data = std::move(*bytes);
    } else {
      return fail("a value of unknown kind");
    }
    line.isValue = true;
    key->lines.push_back(std::move(line));
  }

  // Whatever is added later begins on a line of its own.
  std::string& last = doc.keys_.empty()
                          ? doc.preamble_
                          : (doc.keys_.back().lines.empty() ? doc.keys_.back().headerRaw
                                                            : doc.keys_.back().lines.back().raw);
  // Only the last piece can lack a line end, since SplitLines cuts right after each "\n".
  if (!last.ends_with('\n')) last += doc.eol_;
  return doc;
}

// Returns indexes in file order. They hold only until keys_ gains or loses an element before them;
// the empty path finds the root key's own header.
std::vector<size_t> RegDocument::KeysAt(const std::vector<std::string>& upperPath) const {
  std::vector<size_t> found;
  for (size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i].upper == upperPath) found.push_back(i);
  return found;
}

bool RegDocument::HasKey(const std::vector<std::string>& path) const {
  std::vector<std::string> upper = UpperParts(path);
  return path.empty() || std::any_of(keys_.begin(), keys_.end(),
                                     [&](const Key& key) { return IsPrefix(upper, key.upper); });
}

// The path as it was first created: each part takes the case of an
// existing key of that name at that place.
std::vector<std::string> RegDocument::Spelling(const std::vector<std::string>& path) const {
  std::vector<std::string> spelled = path;
  std::vector<std::string> upper = UpperParts(path);
  // Each part is looked up by the whole prefix leading to it, and the first key in file order
  // decides. With Software\Shop in the file, SOFTWARE\shop\New becomes Software\Shop\New, its last
  // part staying as given.
  for (size_t n = 1; n <= path.size(); ++n) {
    std::vector<std::string> prefix(upper.begin(), upper.begin() + n);
    for (const Key& key : keys_) {
      if (IsPrefix(prefix, key.upper)) {
        spelled[n - 1] = key.path[n - 1];
        break;
      }
    }
  }
  return spelled;
}

std::string RegDocument::HeaderLine(const std::vector<std::string>& path) const {
  std::string header = "[" + root_name_;
  for (const std::string& part : path) header += "\\" + part;
  return header + "]" + eol_;
}

// Appends without checking whether the key has a header already. The returned reference is good
// only until keys_ changes again.
RegDocument::Key& RegDocument::AddKey(const std::vector<std::string>& path) {
  std::string header = HeaderLine(path);

  const std::string& last =
      keys_.empty()
          ? preamble_
          : (keys_.back().lines.empty() ? keys_.back().headerRaw : keys_.back().lines.back().raw);
  // The parting blank line becomes part of the header's raw text, so a header need not begin with
  // "[".
  if (!LastLineBlank(last)) header = eol_ + header;
  keys_.push_back({path, UpperParts(path), header, {}});
  return keys_.back();
}

bool RegDocument::CreateKey(const std::vector<std::string>& path) {
  bool added = false;
  // Goes from the shortest prefix down, so parents come before their children. With only Software
  // present, Software\Shop\Till adds two headers. The empty path adds none.
  for (size_t n = 1; n <= path.size(); ++n) {
    std::vector<std::string> prefix(path.begin(), path.begin() + n);
    if (!HasKey(prefix)) {
      AddKey(Spelling(prefix));
      added = true;
    }
  }
  return added;
}

void RegDocument::SetValue(const std::vector<std::string>& path, const Value& value) {
  const std::vector<std::string> upper = UpperParts(path);
  const std::string upperName = AnsiUpperCase(value.name);
  std::vector<size_t> keys = KeysAt(upper);

  // A name written twice by hand is set everywhere, so that no old copy of
  // it wins when the file is imported.
  bool found = false;
  for (size_t k : keys) {
    for (Line& line : keys_[k].lines) {
      if (line.isValue && AnsiUpperCase(line.value.name) == upperName) {
        // The name keeps the case it has in the file; only type and data are taken from the
        // caller.
        line.value = {line.value.name, value.type, value.data};
        line.raw = RenderValue(line.value);
        found = true;
      }
    }
  }
  if (found) return;

  // CreateKey adds nothing for the root key or for a key that exists only through one below it.
  // The second lookup is then still empty, and AddKey writes the missing header.
  if (keys.empty()) {
    CreateKey(path);
    keys = KeysAt(upper);
  }
  Key& key = keys.empty() ? AddKey(Spelling(path)) : keys_[keys.front()];
  // After the last value or comment of the key, before the blank lines.
  size_t at = key.lines.size();
  while (at > 0 && LastLineBlank(key.lines[at - 1].raw)) --at;
  // With a value, a comment and a blank line in the key, at is 2: the new line goes before the
  // blank one, which goes on parting this key from the next.
  Line line{RenderValue(value), true, value};
  key.lines.insert(key.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

std::optional<RegDocument::Value> RegDocument::GetValue(const std::vector<std::string>& path,
                                                        std::string_view name) const {
  const std::string upperName = AnsiUpperCase(name);
  std::optional<Value> found;
  // Each match replaces the one before, so of a value written twice the last in the file is
  // returned.
  for (size_t k : KeysAt(UpperParts(path)))
    for (const Line& line : keys_[k].lines)
      if (line.isValue && AnsiUpperCase(line.value.name) == upperName) found = line.value;
  return found;
}

bool RegDocument::DeleteValue(const std::vector<std::string>& path, std::string_view name) {
  const std::string upperName = AnsiUpperCase(name);
  bool found = false;
  // The |= evaluates its right side even once found is true, so no header is skipped. A key left
  // without values keeps its header.
  for (size_t k : KeysAt(UpperParts(path)))
    found |= std::erase_if(keys_[k].lines, [&](const Line& line) {
               return line.isValue && AnsiUpperCase(line.value.name) == upperName;
             }) > 0;
  return found;
}

bool RegDocument::KeyHoldsAnything(const std::vector<std::string>& path) const {
  const std::vector<std::string> upper = UpperParts(path);
  // Comments and blank lines do not count as content. A longer path under the same prefix is a key
  // below this one.
  return std::any_of(keys_.begin(), keys_.end(), [&](const Key& key) {
    if (!IsPrefix(upper, key.upper)) return false;
    return key.upper.size() > upper.size() ||
           std::any_of(key.lines.begin(), key.lines.end(),
                       [](const Line& line) { return line.isValue; });
  });
}

bool RegDocument::DeleteEmptyKey(const std::vector<std::string>& path) {
  const std::vector<size_t> keys = KeysAt(UpperParts(path));
  // The root key's header is never dropped. A key without a header of its own ends here too, which
  // the uses of keys.size() - 1 and keys.front() below depend on.
  if (path.empty() || keys.empty() || KeyHoldsAnything(path)) return false;
  auto drop = [&](size_t k) {
    // Taken out before the erase, which destroys this key and shifts the later ones down.
    std::vector<Line> below = std::move(keys_[k].lines);
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(k));
    // No key stands before the first one, so its comments and blank lines go to the preamble.
    if (k == 0) {
      for (const Line& line : below) preamble_ += line.raw;
      return;
    }
    std::vector<Line>& before = keys_[k - 1].lines;
    before.insert(before.end(), std::make_move_iterator(below.begin()),
                  std::make_move_iterator(below.end()));
  };
  // From the last one, so that the indexes of the others hold.
  for (size_t i = keys.size() - 1; i > 0; --i) drop(keys[i]);

  // The first header is left for last, because it may have to serve the parent. Its index still
  // holds, as only later keys were erased.
  Key& first = keys_[keys.front()];
  // The path is not empty here, so there is a last part to leave off.
  const std::vector<std::string> upperParent(first.upper.begin(), first.upper.end() - 1);
  // The root key exists without a header, so a key directly below it can simply go.
  bool parentStays = upperParent.empty();
  for (size_t k = 0; k < keys_.size() && !parentStays; ++k)
    parentStays = k != keys.front() && IsPrefix(upperParent, keys_[k].upper);
  // Another key at or below the parent keeps it in existence. If Software\Shop is deleted while
  // Software\Bar remains, the header goes; if nothing else is under Software, the header is turned
  // into that of Software.
  if (parentStays) {
    drop(keys.front());
    return true;
  }
  // The header becomes the parent's; what stood before it (such as the blank
  // line AddKey put there) and the lines below it stay.
  first.path.pop_back();
  first.upper = upperParent;
  // For "\r\n[ROOT\A\B]\r\n" the part before "[" is the blank line, and the result is
  // "\r\n[ROOT\A]\r\n".
  first.headerRaw = first.headerRaw.substr(0, first.headerRaw.find('[')) + HeaderLine(first.path);
  return true;
}

std::string RegDocument::RenderValue(const Value& value) const {
  std::string line = value.name.empty() ? "@" : Quote(value.name);
  line += '=';
  // The short forms are used only where they hold the data exactly. Anything else falls through to
  // hex with its type number, such as a dword of three bytes as "hex(4):", so no data is lost.
  if (value.type == kString && IsPlainText(value.data)) {
    line += Quote(std::string_view(value.data).substr(0, value.data.size() - 1));
  } else if (value.type == kDword && value.data.size() == 4) {
    uint32_t number = 0;
    // Reads from the highest byte down, undoing the order Parse stores. The cast keeps bytes from
    // 0x80 up from being sign-extended over the higher digits.
    for (int i = 3; i >= 0; --i) number = number << 8 | static_cast<unsigned char>(value.data[i]);
    line += "dword:" + Hex(number, 8);
  } else {
    line += value.type == kBinary ? "hex:" : "hex(" + Hex(value.type, 1) + "):";
    size_t lineStart = 0;
    for (size_t i = 0; i < value.data.size(); ++i) {
      // The 3 stands for two digits and a comma. The first byte always stays on the first line,
      // even after a name longer than the width.
      if (i > 0 && line.size() - lineStart + 3 > kHexLineWidth) {
        line += "\\" + eol_ + "  ";
        // Counts the two blanks of the indent as part of the new line, which leaves room for 25
        // bytes: 2 + 25 * 3 = 77.
        lineStart = line.size() - 2;
      }
      line += Hex(static_cast<unsigned char>(value.data[i]), 2);
      if (i + 1 < value.data.size()) line += ',';
    }
  }
  return line + eol_;
}

std::string RegDocument::Render() const {
  // Adds up the sizes first, so that the text is allocated once however many lines there are.
  size_t size = preamble_.size();
  for (const Key& key : keys_) {
    size += key.headerRaw.size();
    for (const Line& line : key.lines) size += line.raw.size();
  }
  std::string text;
  text.reserve(size);
  text += preamble_;
  for (const Key& key : keys_) {
    text += key.headerRaw;
    for (const Line& line : key.lines) text += line.raw;
  }
  return text;
}

}  // namespace platform
