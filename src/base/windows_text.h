// Text between the program's UTF-8 and the UTF-16 of Windows' calls, and Windows' errors as
// errno values (the Windows build's own unit).
#pragma once
#include <string>

namespace base::windows {

std::wstring wide(const std::string& text);
std::string utf8(const wchar_t* text);
// Sets errno from the thread's last Windows error.
void set_errno_from_last_error();

} // namespace base::windows
