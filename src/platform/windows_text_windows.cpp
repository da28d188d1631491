#include "platform/windows_text.h"

#include <windows.h>

#include <cstdio>

#include "text/unicode.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

namespace platform {

std::wstring to_wide(std::string_view utf8) {
  std::wstring out(utf8.size(), L'\0');
  auto* begin = reinterpret_cast<char16_t*>(out.data());
  out.resize(static_cast<std::size_t>(text::write_utf16(begin, utf8) - begin));
  return out;
}

std::string from_wide(std::wstring_view wide) {
  return text::utf8_from_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

std::string windows_error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer != nullptr ? buffer : L"", n);
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  if (!text.empty()) return from_wide(text);
  char number[32];
  std::snprintf(number, sizeof number, "error 0x%08lX", code);
  return number;
}

}  // namespace platform
