#include "platform/text.h"
#include "win32.h"

namespace platform {

// By the letters of the ANSI code page; the length stays, bytes that are no
// letter stay as they are.
std::string AnsiUpperCase(std::string_view text) {
  std::string result(text);
  if (!result.empty()) ::CharUpperBuffA(result.data(), static_cast<DWORD>(result.size()));
  return result;
}

}  // namespace platform

namespace platform {

namespace {

std::wstring Widened(UINT codePage, std::string_view text) {
  if (text.empty()) return {};
  const int n =
      ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string Narrowed(UINT codePage, const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = ::WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                        nullptr, nullptr);
  return text;
}

}  // namespace

// By the letters of Unicode, as the system upper-cases wide texts.
std::string Utf8UpperCase(std::string_view text) {
  std::wstring wide = Widened(CP_UTF8, text);
  if (!wide.empty()) ::CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return Narrowed(CP_UTF8, wide);
}

std::string SystemToUtf8(std::string_view text) {
  return Narrowed(CP_UTF8, Widened(CP_ACP, text));
}

std::string Utf8ToSystem(std::string_view text) {
  return Narrowed(CP_ACP, Widened(CP_UTF8, text));
}

}  // namespace platform
