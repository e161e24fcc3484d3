// The POSIX layer's plain parts, in memory: what a locale's name says, and
// the terminal modes of the waits.
#include <gtest/gtest.h>
#include <termios.h>

#include "console/posix/locale_name.h"
#include "console/posix/modes.h"

namespace {

// The character set is what follows the dot, up to any @, with case and the hyphen of UTF-8
// ignored; no dot, or nothing after it, names none.
TEST(LocaleName, TheCharacterSetItNames) {
    using console::named_charset;
    struct Case {
        const char* name;
        named_charset charset;
    } cases[] = {
        {"en_US.UTF-8", named_charset::utf8}, {"ru_RU.utf8", named_charset::utf8},
        {"de_DE.Utf-8@euro", named_charset::utf8}, {"ru_RU.KOI8-R", named_charset::other},
        {"ru_RU.CP866", named_charset::other}, {"ru_RU", named_charset::none},
        {"C", named_charset::none}, {"xx.", named_charset::none},
    };
    for (const Case& c : cases) EXPECT_EQ(console::charset_named_in(c.name), c.charset) << c.name;
}

// A line mode as a shell leaves it, with flags that no wait changes.
termios line_mode() {
    termios modes{};
    modes.c_iflag = BRKINT | ICRNL | IGNCR | IXON | IUTF8;
    modes.c_oflag = OPOST | ONLCR;
    modes.c_cflag = CS8 | CREAD;
    modes.c_lflag = ICANON | ECHO | ECHOE | ECHOCTL | ISIG | IEXTEN;
    modes.c_cc[VINTR] = 0x03;
    modes.c_cc[VQUIT] = 0x1c;
    modes.c_cc[VERASE] = 0x7f;
    modes.c_cc[VEOL] = 0;
    modes.c_cc[VEOL2] = _POSIX_VDISABLE;
    // Minimum count and timer values that key_modes has to replace and line_read_modes has to
    // leave alone.
    modes.c_cc[VMIN] = 4;
    modes.c_cc[VTIME] = 2;
    return modes;
}

void expect_same(const termios& got, const termios& wanted) {
    EXPECT_EQ(got.c_iflag, wanted.c_iflag);
    EXPECT_EQ(got.c_oflag, wanted.c_oflag);
    EXPECT_EQ(got.c_cflag, wanted.c_cflag);
    EXPECT_EQ(got.c_lflag, wanted.c_lflag);
    // Every slot is compared, so a change to a control character that no test names is caught as
    // well.
    for (std::size_t i = 0; i < NCCS; ++i) EXPECT_EQ(got.c_cc[i], wanted.c_cc[i]) << "control character " << i;
}

TEST(KeyModes, OneKeyAtATimeWithoutEchoOrFlowControlAndTheSignalsAsTheyReachTheProgram) {
    struct Case {
        const char* what;
        bool own_signals;
        tcflag_t lflag;
    } cases[] = {
        {"the terminal signals the program", false, ECHOE | ECHOCTL | ISIG | IEXTEN},
        {"the program acts on the keys itself", true, ECHOE | ECHOCTL | IEXTEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        termios wanted = line_mode();
        // ICRNL and IGNCR are gone, so Enter arrives as the carriage return it sends, and so is
        // IXON, so Ctrl-S and Ctrl-Q arrive as keys.
        wanted.c_iflag = BRKINT | IUTF8;
        wanted.c_lflag = c.lflag;
        // A read returns as soon as one byte is there and waits without limit until then.
        wanted.c_cc[VMIN] = 1;
        wanted.c_cc[VTIME] = 0;
        expect_same(console::key_modes(line_mode(), c.own_signals), wanted);
    }
}

TEST(LineReadModes, TheInterruptAndQuitKeysEndTheLineInPlaceOfSignals) {
    termios wanted = line_mode();
    wanted.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    // With ISIG off the two keys are plain input; as end-of-line characters they still finish a
    // canonical read at once, and the byte comes with the line.
    wanted.c_cc[VEOL] = 0x03;
    wanted.c_cc[VEOL2] = 0x1c;
    expect_same(console::line_read_modes(line_mode()), wanted);

    SCOPED_TRACE("a quit key that is off ends no line");
    termios no_quit = line_mode();
    no_quit.c_cc[VQUIT] = _POSIX_VDISABLE;
    // The other changes made to wanted above still stand, so only the quit key differs: VEOL keeps
    // the interrupt key.
    wanted.c_cc[VQUIT] = _POSIX_VDISABLE;
    wanted.c_cc[VEOL2] = _POSIX_VDISABLE;
    expect_same(console::line_read_modes(no_quit), wanted);
}

}  // namespace
