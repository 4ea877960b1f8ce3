// The program entry on Windows: the command line comes as UTF-16 and goes on as UTF-8, as every
// name inside the program is; the console shows UTF-8, and the standard streams carry bytes
// as they are (a WAV or a trace on standard output, a script on standard input).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/windows_text.h"
#include "flow/program.h"
#include "gfx/icon.h"
#include "session/run/run.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) words.push_back(base::windows::utf8(argv[i]));
    std::vector<const char*> arguments;
    for (const std::string& word : words) arguments.push_back(word.c_str());
    arguments.push_back(nullptr);
    SetConsoleOutputCP(CP_UTF8);
    for (FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
    give_window_icon();
    return session::run_program(argc, arguments.data(), glouto_main);
}
