/*
 * Writes a moment as local time in the current locale's own date and time formats.
 */
#include <langinfo.h>

#include "platform/clock.h"

namespace platform {

namespace {

std::string Format(const char* format, const std::tm& tm) {
  char buffer[256];
  size_t n = std::strftime(buffer, sizeof buffer, format, &tm);
  return std::string(buffer, n);
}

}  // namespace

std::string TimestampText(std::time_t moment) {
  std::tm tm{};
  localtime_r(&moment, &tm);
  std::string text = Format(nl_langinfo(D_FMT), tm);
  // A moment at exactly midnight is written as a date alone; 00:00:01 already brings the time.
  if (tm.tm_hour != 0 || tm.tm_min != 0 || tm.tm_sec != 0) {
    text += ' ';
    text += Format(nl_langinfo(T_FMT), tm);
  }
  return text;
}

std::string NowText() {
  return TimestampText(std::time(nullptr));
}

}  // namespace platform
