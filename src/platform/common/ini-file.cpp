// A file with a byte-order mark is read and written as the Windows profile
// functions read and write it: in the encoding the mark names, written back
// in the same one. A UTF-16 text is held as UTF-8 while the engine works
// on it; a code unit that pairs with none (which UTF-8 cannot hold) is held
// in the three bytes its number gives, so that the way back loses nothing.
#include "platform/common/ini-file.h"

#include <cstdint>

#include "platform/common/ini-edit.h"
#include "platform/text.h"

namespace platform {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

void AppendUtf8(uint32_t code, std::string* out) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | code >> 6);
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xE0 | code >> 12);
    *out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | code >> 18);
    *out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    *out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool IsHigh(uint32_t unit) {
  return unit >= 0xD800 && unit < 0xDC00;
}
bool IsLow(uint32_t unit) {
  return unit >= 0xDC00 && unit < 0xE000;
}

std::string FromUtf16(std::string_view bytes, bool bigEndian) {
  std::string text;
  text.reserve(bytes.size());
  auto unit = [&](size_t i) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<uint32_t>(bigEndian ? first << 8 | second : second << 8 | first);
  };
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const uint32_t u = unit(i);
    if (IsHigh(u) && i + 3 < bytes.size() && IsLow(unit(i + 2))) {
      AppendUtf8(0x10000 + ((u - 0xD800) << 10) + (unit(i + 2) - 0xDC00), &text);
      i += 2;
    } else {
      AppendUtf8(u, &text);
    }
  }
  return text;
}

void AppendUnit(uint32_t unit, bool bigEndian, std::string* out) {
  *out += static_cast<char>(bigEndian ? unit >> 8 : unit & 0xFF);
  *out += static_cast<char>(bigEndian ? unit & 0xFF : unit >> 8);
}

// Bytes that form no UTF-8 character (only a new text can hold them) each
// become U+FFFD.
std::string ToUtf16(std::string_view text, bool bigEndian) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80                   ? 1
                       : lead >= 0xC2 && lead < 0xE0 ? 2
                       : lead >= 0xE0 && lead < 0xF0 ? 3
                       : lead >= 0xF0 && lead < 0xF5 ? 4
                                                     : 0;
    uint32_t code = length == 1   ? lead
                    : length == 2 ? lead & 0x1F
                    : length == 3 ? lead & 0x0F
                                  : lead & 0x07;
    bool whole = length > 0 && i + length <= text.size();
    for (int k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      whole = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    // Overlong forms and numbers beyond Unicode are no characters either.
    whole = whole && !(length == 3 && code < 0x800) && !(length == 4 && code < 0x10000) &&
            code < 0x110000;
    if (!whole) {
      AppendUnit(0xFFFD, bigEndian, &bytes);
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      AppendUnit(0xD800 + ((code - 0x10000) >> 10), bigEndian, &bytes);
      AppendUnit(0xDC00 + ((code - 0x10000) & 0x3FF), bigEndian, &bytes);
    } else {
      AppendUnit(code, bigEndian, &bytes);
    }
    i += length;
  }
  return bytes;
}

}  // namespace

IniFileText::IniFileText(std::string_view bytes) {
  const bool little = bytes.starts_with(kUtf16LeMark);
  if (little || bytes.starts_with(kUtf16BeMark)) {
    encoding_ = little ? IniEncoding::kUtf16Le : IniEncoding::kUtf16Be;
    bytes.remove_prefix(2);
    text_ = FromUtf16(bytes, !little);
    if (bytes.size() % 2) odd_.assign(1, bytes.back());
  } else if (bytes.starts_with(kUtf8Mark)) {
    encoding_ = IniEncoding::kUtf8;
    text_ = bytes.substr(kUtf8Mark.size());
  } else {
    text_ = bytes;
  }
}

std::string IniFileText::Bytes(std::string_view text) const {
  switch (encoding_) {
    case IniEncoding::kUtf16Le:
      return std::string(kUtf16LeMark) + ToUtf16(text, false) + odd_;
    case IniEncoding::kUtf16Be:
      return std::string(kUtf16BeMark) + ToUtf16(text, true) + odd_;
    case IniEncoding::kUtf8:
      return std::string(kUtf8Mark) + std::string(text);
    case IniEncoding::kAnsi:
      break;
  }
  return std::string(text);
}

std::string FromSystem(std::string_view text, IniCharset charset) {
  return charset == IniCharset::kUtf8 ? SystemToUtf8(text) : std::string(text);
}

std::string ToSystem(std::string_view text, IniCharset charset) {
  return charset == IniCharset::kUtf8 ? Utf8ToSystem(text) : std::string(text);
}

std::optional<std::string> SetIniFileEntry(std::string_view bytes, std::string_view section,
                                           std::string_view key, std::string_view value,
                                           std::string_view newFileLineEnd) {
  const IniFileText file(bytes);
  const IniCharset charset = file.charset();
  std::optional<std::string> text =
      SetIniEntry(file.text(), FromSystem(section, charset), FromSystem(key, charset),
                  FromSystem(value, charset), charset, newFileLineEnd);
  if (!text) return std::nullopt;
  return file.Bytes(*text);
}

std::string ReadIniValue(const IniDocument& doc, std::string_view section, std::string_view key,
                         const std::string& def) {
  const IniCharset charset = doc.charset();
  const IniDocument::Section* s = doc.FindSection(FromSystem(section, charset));
  if (!s) return def;
  const IniDocument::Entry* e = IniDocument::FindEntry(*s, FromSystem(key, charset), charset);
  if (!e || !e->hasValue) return def;
  return IniEntryValue(e->value, charset);
}

std::string IniEntryValue(std::string_view value, IniCharset charset) {
  if (charset == IniCharset::kSystem) return ProfileValue(value);
  // Cut as the system's text is handed out: after the conversion.
  const std::string_view stored = value.substr(0, value.find('\0'));
  return ToSystem(Unquoted(stored), charset).substr(0, kMaxProfileValue);
}

bool IniSectionListsAKey(const IniDocument& doc, std::string_view section) {
  // The key list is asked for by the name as given: blanks around it find no section.
  if (TrimIniSpace(section).size() != section.size()) return false;
  const IniDocument::Section* s = doc.FindSection(FromSystem(section, doc.charset()));
  return s && ListsAKey(*s);
}

}  // namespace platform
