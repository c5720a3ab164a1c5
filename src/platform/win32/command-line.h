#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Splits a raw command line into words the way the tool's runtime does:
/// words end at codes 1..32, double quotes group and are dropped, an empty
/// quoted pair where a word would begin is skipped, and the list ends at the
/// first word that comes out empty. The first word is the program's own name.
std::vector<std::string> SplitCommandLine(std::string_view line);

}  // namespace platform
