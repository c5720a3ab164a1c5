#pragma once
#include <ctime>
#include <string>

namespace platform {

/// The local date in the regional short format, then a blank and the regional
/// long time, which is left out at exactly 00:00:00.
std::string TimestampText(std::time_t moment);

/// TimestampText of the current moment.
std::string NowText();

}  // namespace platform
