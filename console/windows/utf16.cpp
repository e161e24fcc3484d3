/*
 * Converts text between UTF-16 and UTF-8 by way of code points, with U+FFFD for malformed input.
 * The whole-string conversion to UTF-8 runs the streaming converter and then finishes it; system
 * messages go on from there to CP866.
 */
#include "console/windows/utf16.h"

#include <utility>

#include "console/cp866.h"

namespace console {
namespace {

constexpr char32_t replacement_character = 0xFFFD;

char32_t code_point(char16_t high, char16_t low) {
    // Both halves must already be in their surrogate ranges: D83D DE00 gives 10000 + F400 + 200 =
    // 1F600.
    return 0x10000 + ((char32_t{high} - 0xD800) << 10) + (char32_t{low} - 0xDC00);
}

}  // namespace

void utf16_to_utf8::append(char16_t unit, std::string& out) {
    if (held_ != 0 && is_low_surrogate(unit)) {
        cp866::append_utf8(out, code_point(std::exchange(held_, 0), unit));
        return;
    }
    // A held half that this unit does not complete goes out first, keeping its place: D83D, then
    // "A", gives U+FFFD, "A".
    finish(out);
    if (is_high_surrogate(unit)) held_ = unit;
    else cp866::append_utf8(out, is_low_surrogate(unit) ? replacement_character : unit);
}

void utf16_to_utf8::append(std::u16string_view units, std::string& out) {
    for (const char16_t unit : units) append(unit, out);
}

void utf16_to_utf8::finish(std::string& out) {
    if (std::exchange(held_, 0) != 0) cp866::append_utf8(out, replacement_character);
}

std::string utf8_from_utf16(std::u16string_view units) {
    std::string out;
    utf16_to_utf8 text;
    text.append(units, out);
    // Without this, a high half ending the text would be lost.
    text.finish(out);
    return out;
}

std::string message_in_cp866(std::u16string_view system_text) {
    std::string message = cp866::from_utf8(utf8_from_utf16(system_text));
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    return message;
}

std::u16string utf16_from_utf8(std::string_view utf8) {
    std::u16string out;
    while (!utf8.empty()) {
        const cp866::decoded d = cp866::decode_whole_utf8(utf8);
        // The loop ends only because each decoding consumes something.
        utf8.remove_prefix(d.length);
        const char32_t c = d.status == cp866::decoded::character ? d.code : replacement_character;
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            // For 1F600 the offset is F600: its upper bits, 3D, give D83D, the low ten, 200, DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

}  // namespace console
