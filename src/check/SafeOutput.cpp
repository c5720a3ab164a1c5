#include "check/SafeOutput.h"

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A byte that continues a UTF-8 character: a cut never starts on one.
bool Continues(unsigned char c) { return (c & 0xC0) == 0x80; }

// The text with every control byte as \xHH; a line feed only ends lines,
// which the caller writes itself. A C1 control in UTF-8 (C2 80 to C2 9F)
// is escaped whole, since terminals act on it as they do on ESC.
std::string Escaped(const std::string& raw) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(raw.size());
  auto escape = [&](unsigned char c) {
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 15];
  };
  for (size_t i = 0; i < raw.size(); ++i) {
    const auto c = static_cast<unsigned char>(raw[i]);
    const auto next = i + 1 < raw.size() ? static_cast<unsigned char>(raw[i + 1]) : 0;
    if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      escape(c);
      escape(next);
      ++i;
    } else if (IsControl(c)) {
      escape(c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

SafeOutput::SafeOutput(std::ostream& stream)
    : stream_(stream), buffer_(stream.rdbuf()), previous_(stream.rdbuf(&buffer_)) {}

SafeOutput::~SafeOutput() {
  stream_.flush();
  buffer_.FinishLine(false);
  stream_.rdbuf(previous_);
  stream_.flush();
}

void SafeOutput::Buffer::Emit(const std::string& raw) {
  const std::string text = Escaped(raw);
  out_->sputn(text.data(), static_cast<std::streamsize>(text.size()));
}

void SafeOutput::Buffer::Put(char c) {
  if (c == '\n') {
    FinishLine(true);
    return;
  }
  held_ += c;
  if (cut_) {
    // Only the end is kept; dropped in steps, not a byte at a time.
    if (held_.size() > 2 * kKept) {
      leftOut_ += held_.size() - kKept;
      held_.erase(0, held_.size() - kKept);
    }
  } else if (written_ + held_.size() > kWhole) {
    size_t head = written_ < kKept ? kKept - written_ : 0;
    while (head > 0 && Continues(static_cast<unsigned char>(held_[head]))) --head;
    Emit(held_.substr(0, head));
    written_ += head;
    held_.erase(0, head);
    cut_ = true;
  }
}

void SafeOutput::Buffer::FinishLine(bool newline) {
  if (cut_) {
    size_t from = held_.size() > kKept ? held_.size() - kKept : 0;
    while (from < held_.size() && Continues(static_cast<unsigned char>(held_[from]))) ++from;
    leftOut_ += from;
    const std::string mark = " [... " + std::to_string(leftOut_) + " bytes left out ...] ";
    out_->sputn(mark.data(), static_cast<std::streamsize>(mark.size()));
    Emit(held_.substr(from));
  } else {
    Emit(held_);
  }
  if (newline) out_->sputc('\n');
  held_.clear();
  written_ = leftOut_ = 0;
  cut_ = false;
}

SafeOutput::Buffer::int_type SafeOutput::Buffer::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) Put(traits_type::to_char_type(c));
  return traits_type::not_eof(c);
}

std::streamsize SafeOutput::Buffer::xsputn(const char* s, std::streamsize n) {
  for (std::streamsize i = 0; i < n; ++i) Put(s[i]);
  return n;
}

// A flush writes what the line has so far, unless it is being cut, whose
// end is not known yet.
int SafeOutput::Buffer::sync() {
  if (!cut_) {
    Emit(held_);
    written_ += held_.size();
    held_.clear();
  }
  return out_->pubsync();
}
