// What a locale's name says of its character set, for a locale that is set
// but not installed: the POSIX layer then goes by the name alone.
#pragma once

#include <string_view>

namespace console {

// The character set that a locale's name gives after its ".", up to any
// "@": "en_US.UTF-8" and "ru_RU.utf8" name UTF-8, "ru_RU.KOI8-R" another
// one, and "ru_RU" or "C" none at all.
enum class named_charset { utf8, other, none };
named_charset charset_named_in(std::string_view locale_name);

}  // namespace console
