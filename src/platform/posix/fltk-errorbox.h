#pragma once
#include <string>

namespace platform {

/// A modal message box with a stop icon, the text and an OK button, under
/// title; returns once it has been dismissed. The display must be open.
void ShowErrorBox(const std::string& title, const std::string& text);

}  // namespace platform
