// The system's UTF-16 text and the UTF-8 that the rest of the program takes
// in: the console's keys and lines, the command line, the system's
// messages. Plain code, built and tested on every platform.
#pragma once

#include <string>
#include <string_view>

namespace console {

constexpr bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// UTF-16 units, as they come one by one or in pieces, to UTF-8: a surrogate
// pair is one character even when its halves come apart, and a half
// without its pair is one character too, U+FFFD, as is any malformed text.
class utf16_to_utf8 {
public:
    void append(char16_t unit, std::string& out);
    void append(std::u16string_view units, std::string& out);
    // No more units: a half still held is a character.
    void finish(std::string& out);

private:
    char16_t held_ = 0;  // a high surrogate whose pair is still to come
};

std::string utf8_from_utf16(std::u16string_view units);

// UTF-8 as UTF-16; each malformed sequence is one U+FFFD.
std::u16string utf16_from_utf8(std::string_view utf8);

// A message of the system's, as its error texts come (a sentence with a
// full stop and a line end), the way a report goes on after it: in CP866
// like every text the program holds, without the stop, the line end and
// trailing blanks.
std::string message_in_cp866(std::u16string_view system_text);

}  // namespace console
