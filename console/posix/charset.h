// The character sets that a POSIX process's channels carry, where the
// system or the channel itself says: a terminal's (its locale, its own
// flag), and a redirected file's (what it holds).
#pragma once

namespace console {

// A regular file at `fd` is UTF-8 by the rule of cp866::utf8_text_check,
// looked at from where the input stands to its end, without taking any of
// it: it is read again from there. Anything else (a pipe, a device) cannot
// be looked at ahead, and is not.
bool regular_file_is_utf8(int fd);

}  // namespace console
