/*
 * Cuts the character set out of a locale's name and lets encoding_named judge its spelling.
 */
#include "console/posix/locale_name.h"

#include "console/channels.h"

namespace console {

named_charset charset_named_in(std::string_view locale_name) {
    const std::size_t dot = locale_name.find('.');
    if (dot == std::string_view::npos) return named_charset::none;
    std::string_view charset = locale_name.substr(dot + 1);
    // Without an "@", find gives npos and the whole rest stays; "ru_RU.@euro" leaves nothing,
    // which counts as none.
    charset = charset.substr(0, charset.find('@'));
    if (charset.empty()) return named_charset::none;
    // A locale names UTF-8 as the option does.
    return encoding_named(charset) == encoding::utf8 ? named_charset::utf8 : named_charset::other;
}

}  // namespace console
