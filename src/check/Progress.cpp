/*
 * Counts finished files and bytes and rewrites one terminal line with them. Add does the counting
 * and decides when to show; Clear wipes the line, and SetTotal should come first, as the line
 * prints its totals.
 */
#include "check/Progress.h"

namespace {

using Clock = std::chrono::steady_clock;

// Less than this needs no telling; more often than this only flickers.
constexpr auto kMoment = std::chrono::seconds(1);
constexpr auto kRefresh = std::chrono::milliseconds(200);

std::string Mebibytes(uint64_t bytes) {
  // Adds half a mebibyte before the shift to round to the nearest: 1.5 MiB gives 2, a little less
  // gives 1.
  return std::to_string((bytes + (1 << 19)) >> 20) + " MiB";
}

}  // namespace

Progress::Progress(std::ostream* out, std::string what) : out_(out), what_(std::move(what)) {}

void Progress::SetTotal(uint64_t files, uint64_t bytes) {
  files_ = files;
  bytes_ = bytes;
}

void Progress::Add(uint64_t files, uint64_t bytes) {
  filesDone_ += files;
  bytesDone_ += bytes;
  // Without a stream the counts still grow.
  if (!out_) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < kMoment || now - shown_ < kRefresh) return;
  shown_ = now;
  Show();
}

void Progress::Show() {
  std::string line = what_ + ": " + std::to_string(filesDone_) + " of " + std::to_string(files_) +
                     " files, " + Mebibytes(bytesDone_) + " of " + Mebibytes(bytes_);
  const size_t width = line.size();
  // Spaces cover the rest of a longer line before.
  if (width < width_) line += std::string(width_ - width, ' ');
  *out_ << '\r' << line << std::flush;
  width_ = width;
}

void Progress::Clear() {
  // Zero means that no line stands there.
  if (!width_) return;
  *out_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
  width_ = 0;
}
