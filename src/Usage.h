#pragma once
#include <optional>
#include <string>
#include <vector>

/// The answer to a command line that asks for help or the version instead of
/// an update: its only argument is --help or --version, or /? where '/' also
/// begins switches. None for every other command line, which runs the update
/// (a single argument of any other kind is ignored there).
std::optional<std::string> AnswerToRequest(const std::vector<std::string>& arguments);
