// Whether a POSIX terminal uses UTF-8: its locale says, or its own flag;
// and whether a redirected file is UTF-8.
#include "console/posix/charset.h"

#include <langinfo.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "console/cp866.h"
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
std::optional<bool> terminal_charset_said() {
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
    if (terminal_flags_utf8()) return true;
    return std::nullopt;
}

// Its reads stop at the first byte that settles it, so that a CP866 file is
// known by its first letter, and a UTF-8 one is read once more.
bool regular_file_is_utf8(int fd) {
    struct stat file {};
    if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) return false;
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0) return false;
    return cp866::text_is_utf8([fd, &at](char* buffer, std::size_t size) -> std::size_t {
        ssize_t n;
        while ((n = pread(fd, buffer, size, at)) < 0 && errno == EINTR) {}
        if (n <= 0) return 0;
        at += n;
        return static_cast<std::size_t>(n);
    });
}

}  // namespace console
