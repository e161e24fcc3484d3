// The character sets that a POSIX process's channels carry, where the
// system or the channel itself says: a terminal's (its locale, its own
// flag; the terminal's answer is the port's, port.h), and a redirected
// file's (what it holds).
#pragma once

#include <optional>

namespace console {

// What the system says of a terminal's character set: the locale, the
// locale's name, or the terminal's own UTF-8 flag when that is on. Nothing
// when none of them says (no locale, C or POSIX, a name without a
// character set, and the flag off): then only the terminal can tell.
std::optional<bool> terminal_charset_said();

// A regular file at `fd` is UTF-8 by the rule of cp866::utf8_text_check,
// looked at from where the input stands until the rule is settled, without
// taking any of it: it is read again from there. Anything else (a pipe, a device) cannot
// be looked at ahead, and is not.
bool regular_file_is_utf8(int fd);

}  // namespace console
