#pragma once
#include <optional>
#include <string>
#include <vector>

/// The answer to a command line that asks for help or the version instead of
/// an update: any of its arguments is --help, -help, -h, -? or --version,
/// -version, in any letter case, also with '/' in place of '-' where '/'
/// begins switches; the first such argument decides. None for every other
/// command line, which runs the update (a single argument of any other kind
/// is ignored there).
std::optional<std::string> AnswerToRequest(const std::vector<std::string>& arguments);
