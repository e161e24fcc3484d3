// Whether a POSIX terminal uses UTF-8: its locale says, or its own flag.
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "console/platform_channels.h"
#include "console/posix/locale_name.h"

namespace console {
namespace {

bool terminal_flags_utf8() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO}) {
        termios modes;
        if (isatty(fd) == 1 && tcgetattr(fd, &modes) == 0) return (modes.c_iflag & IUTF8) != 0;
    }
    return false;
}

const char* first_locale_variable() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return nullptr;
}

}  // namespace

// The locale's character set when the locale is there; the one its name
// gives when it is not installed; the terminal's own flag when no locale
// says anything.
bool terminal_uses_utf8() {
    const char* locale = std::setlocale(LC_CTYPE, "");
    if (locale) {
        if (std::strcmp(locale, "C") != 0 && std::strcmp(locale, "POSIX") != 0) {
            const char* codeset = nl_langinfo(CODESET);
            return codeset && std::strcmp(codeset, "UTF-8") == 0;
        }
    } else if (const char* named = first_locale_variable()) {
        switch (charset_named_in(named)) {
        case named_charset::utf8: return true;
        case named_charset::other: return false;
        case named_charset::none: break;
        }
    }
    return terminal_flags_utf8();
}

}  // namespace console
