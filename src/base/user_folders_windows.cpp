// Windows' folders: the settings file and the kept games in %APPDATA%\glouto\, or beside
// glouto.exe when a file portable.txt stands there (a portable copy, on a stick); pictures in the
// user's Pictures folder.
#include <shlobj.h>
#include <windows.h>

#include <cstdlib>

#include "base/user_folders.h"
#include "base/windows_text.h"

namespace base {

namespace {

constexpr const char* program_folder = "/glouto";
constexpr const char* portable_mark = "/portable.txt";
constexpr DWORD longest_module_path = 32768;

// Turns "C:\Users\me\" into "C:/Users/me". Trailing slashes go so that callers can append "/name"
// without doubling the separator; a path that is a single slash is kept.
std::string with_slashes(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// True only when the path exists and is of the kind asked for, so a folder named portable.txt does
// not make the copy portable.
bool exists(const std::string& path, bool folder) {
    const DWORD attributes = GetFileAttributesW(windows::wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folder;
}

std::string known_folder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    std::string found;
    if (SHGetKnownFolderPath(id, 0, nullptr, &path) == S_OK) found = windows::utf8(path);
    // Runs after a failure too: CoTaskMemFree accepts a null pointer, and found is then still
    // empty.
    CoTaskMemFree(path);
    return with_slashes(found);
}

// The folder glouto.exe is in.
std::string program_place() {
    std::wstring path(longest_module_path, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), longest_module_path);
    // GetModuleFileNameW returns 0 on failure and the buffer's size when it had to cut the path.
    // Both give "", which sends player_folder on to the application data.
    if (n == 0 || n >= longest_module_path) return "";
    path.resize(n);
    const std::string program = with_slashes(windows::utf8(path.c_str()));
    const auto slash = program.rfind('/');
    return slash == std::string::npos ? "" : program.substr(0, slash);
}

// The environment variable comes first, so it can redirect the folder; unset or empty, it gives
// way to the system's own answer.
std::string application_data() {
    if (const wchar_t* value = _wgetenv(L"APPDATA"); value != nullptr && *value != L'\0')
        return with_slashes(windows::utf8(value));
    return known_folder(FOLDERID_RoamingAppData);
}

// A portable copy uses the program's own folder as it is, without adding program_folder. Settings
// and data both come from here, so they share one folder.
std::string player_folder() {
    if (const std::string place = program_place();
        !place.empty() && exists(place + portable_mark, false))
        return place;
    const std::string data = application_data();
    return data.empty() ? "" : data + program_folder;
}

} // namespace

std::string settings_folder() {
    return player_folder();
}

std::string data_folder() {
    return player_folder();
}

std::string pictures_folder() {
    if (const std::string folder = known_folder(FOLDERID_Pictures);
        !folder.empty() && exists(folder, true))
        return folder;
    return ".";
}

} // namespace base
