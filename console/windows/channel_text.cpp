/*
 * Routes each text by channel: UTF-16 units to a console, otherwise bytes in the chosen character
 * set.
 */
#include "console/windows/channel_text.h"

#include "console/windows/utf16.h"

namespace console {

void channel_text::write(std::string_view cp866) {
    if (!console_) return device_.write_bytes(encoder_.encode(cp866));
    units_.clear();
    // Every CP866 character fits one UTF-16 unit, so no surrogate pairs are needed.
    for (const char c : cp866) units_.push_back(static_cast<char16_t>(cp866::to_unicode(static_cast<unsigned char>(c))));
    device_.write_units(units_);
}

void channel_text::write_utf8(std::string_view text) {
    if (console_) return device_.write_units(utf16_from_utf8(text));
    if (utf8_) return device_.write_bytes(text);
    device_.write_bytes(cp866::from_utf8(text));
}

}  // namespace console
