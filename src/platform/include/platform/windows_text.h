// UTF-8 (the program's text) to and from the UTF-16 of Windows' wide API, by the program's
// codec (text/unicode.h), and the system's message for an error code. Windows only.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::wstring to_wide(std::string_view utf8);
std::string from_wide(std::wstring_view wide);

// The system's text for a GetLastError() or HRESULT value, without the final line break;
// "error <n>" when the system has none.
std::string windows_error_text(unsigned long code);

}  // namespace platform
