// The program's entry on Windows, which keeps the command line as UTF-16:
// `main` would get it in the ANSI code page, where a character it lacks is
// lost; the program reads it as UTF-8, by Windows's conventions.
#include <cwchar>
#include <string>
#include <vector>

#include "console/windows/utf16.h"
#include "exercise/program.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        std::u16string units;
        for (const wchar_t* unit = argv[i]; *unit != L'\0'; ++unit) units.push_back(static_cast<char16_t>(*unit));
        arguments.push_back(console::utf8_from_utf16(units));
    }
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    pointers.push_back(nullptr);
    return agent::program(argc, pointers.data(), agent::conventions::windows);
}
