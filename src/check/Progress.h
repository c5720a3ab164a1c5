#pragma once
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

/// A line on a terminal that tells how far long work has got, written over
/// itself; it shows only once the work has taken more than a moment, and
/// not at all without a terminal (out null: a pipe, a file, a log).
class Progress {
 public:
  Progress(std::ostream* out, std::string what);
  ~Progress() { Clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  /// The whole of the work, in files and bytes.
  void SetTotal(uint64_t files, uint64_t bytes);
  /// Work done since the last call.
  void Add(uint64_t files, uint64_t bytes);
  /// Takes the line away, so that what follows starts on a clean line.
  void Clear();

 private:
  void Show();

  std::ostream* out_;
  const std::string what_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point shown_{};
  uint64_t files_ = 0, bytes_ = 0, filesDone_ = 0, bytesDone_ = 0;
  size_t width_ = 0;  // of the line shown last; 0 while none is
};
