/*
 * Checks the text platform::TimestampText makes of a moment, built here from local calendar fields
 * so that the expected texts do not hang on the time zone.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "platform/clock.h"

namespace {

std::time_t LocalMoment(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // Negative, so that mktime itself finds out whether daylight saving time applies.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// CTest runs under C.UTF-8, whose short date is %m/%d/%y and long time %H:%M:%S.
TEST(TimestampText, DateAndTimeInTheRegionalFormats) {
  EXPECT_EQ(platform::TimestampText(LocalMoment(2026, 12, 15, 13, 5, 9)), "12/15/26 13:05:09");
  EXPECT_EQ(platform::TimestampText(LocalMoment(2026, 1, 2, 0, 0, 1)), "01/02/26 00:00:01");
}

TEST(TimestampText, MidnightShowsTheDateAlone) {
  EXPECT_EQ(platform::TimestampText(LocalMoment(2026, 12, 15, 0, 0, 0)), "12/15/26");
}

}  // namespace
