#pragma once
#include <ostream>
#include <streambuf>
#include <string>

/// While it lives, what is written to the stream reaches the terminal safe
/// to read: the script's text may hold anything, so a control character
/// (ESC among them, and the C1 controls of UTF-8) is shown as \xHH, never
/// written raw, and a line longer than a screenful keeps its beginning and
/// its end, with a mark of how many bytes were left out between them. The
/// stream's own buffer gets it all back, flushed, at the end.
class SafeOutput {
 public:
  explicit SafeOutput(std::ostream& stream);
  ~SafeOutput();
  SafeOutput(const SafeOutput&) = delete;
  SafeOutput& operator=(const SafeOutput&) = delete;

  /// Lines up to this many bytes pass whole; a longer one keeps its first
  /// and last kKept bytes (to a character's boundary).
  static constexpr size_t kWhole = 1024;
  static constexpr size_t kKept = 384;

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(std::streambuf* out) : out_(out) {}
    void FinishLine(bool newline);

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

   private:
    void Put(char c);
    void Emit(const std::string& raw);

    std::streambuf* out_;
    std::string held_;    // bytes of the current line not written yet
    size_t written_ = 0;  // bytes of the current line written already
    size_t leftOut_ = 0;  // bytes of the current line dropped from its middle
    bool cut_ = false;    // the line is too long: held_ is its end so far
  };

  std::ostream& stream_;
  Buffer buffer_;
  std::streambuf* previous_;
};
