// One argument of a Windows command line, quoted as the C runtime reads it
// back: for the tests that start a Windows program.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

inline void append_quoted(std::wstring& line, std::wstring_view argument) {
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}  // namespace testing_support
