/*
 * Builds changed copies of text and compares it, leaving the caller's text untouched; only
 * SameTextAnsi takes its letter rules from the platform.
 */
#include "Text.h"

#include "platform/text.h"

std::string UpperAZ(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

std::string BoolText(bool value) {
  return value ? "-1" : "0";
}

std::string TrimControl(std::string_view text) {
  // Without the cast, a signed char would make bytes from 128 up negative, and they would be
  // trimmed too.
  auto isControl = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  size_t begin = 0, end = text.size();
  while (begin < end && isControl(text[begin])) ++begin;
  while (end > begin && isControl(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

bool SameTextAnsi(std::string_view a, std::string_view b) {
  return platform::AnsiUpperCase(a) == platform::AnsiUpperCase(b);
}
