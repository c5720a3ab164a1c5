#include "platform/clock.h"
#include "win32.h"

namespace platform {

namespace {

// The local time of a moment, by the time zone rules in force on its date.
SYSTEMTIME LocalTime(std::time_t moment) {
  // Seconds since 1970 to 100-nanosecond intervals since 1601.
  const ULONGLONG ticks = (static_cast<ULONGLONG>(moment) + 11644473600ULL) * 10000000ULL;
  FILETIME utcFile{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{}, local{};
  ::FileTimeToSystemTime(&utcFile, &utc);
  if (!::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return utc;
  return local;
}

template <typename Format>
std::string Formatted(Format format, DWORD flags, const SYSTEMTIME& time) {
  char buffer[256];
  const int n = format(LOCALE_USER_DEFAULT, flags, &time, nullptr, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n - 1)) : std::string();
}

}  // namespace

// GetTimeFormatA without a format uses the user's long time format.
std::string TimestampText(std::time_t moment) {
  const SYSTEMTIME time = LocalTime(moment);
  std::string text = Formatted(::GetDateFormatA, DATE_SHORTDATE, time);
  if (time.wHour != 0 || time.wMinute != 0 || time.wSecond != 0)
    text.append(1, ' ').append(Formatted(::GetTimeFormatA, 0, time));
  return text;
}

std::string NowText() {
  return TimestampText(std::time(nullptr));
}

}  // namespace platform
