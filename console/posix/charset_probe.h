// The question a terminal is asked when nothing else says whether it uses
// UTF-8, and what its answer says: plain code, kept apart from the calls.
//
// At the start of a line the program writes a character that UTF-8 makes of
// two bytes, then asks where the cursor is. A UTF-8 terminal shows one
// character, an 8-bit terminal two, so the cursor stands in column 2 or 3.
// The reply comes among whatever is typed meanwhile, which stays typed.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace console {

// "ж" (D0 B6: no byte of it a control character of an 8-bit terminal) at
// the start of the line, then a request for a cursor position report.
inline constexpr std::string_view charset_question = "\r\xD0\xB6\x1B[6n";
// Takes what the question showed off the line again.
inline constexpr std::string_view charset_question_taken_back = "\r\x1B[K";

// A cursor position report, ESC [ row ; column R, among typed bytes.
struct cursor_report {
    enum status_t {
        found,       // at `at`, `length` bytes, the cursor in `column`
        unfinished,  // the bytes end inside what may still become one
        none
    } status;
    std::size_t at = 0;
    std::size_t length = 0;
    int column = 0;
};
cursor_report find_cursor_report(std::string_view bytes);

// What the cursor's column after the question says: UTF-8 (column 2), not
// UTF-8 (column 3), or nothing (any other column).
std::optional<bool> utf8_by_column(int column);

}  // namespace console
