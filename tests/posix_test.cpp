// The POSIX layer's plain parts, in memory: what a locale's name says, the
// terminal modes of the reads, how the bytes a terminal holds came, and a
// terminal's answer to the question of its character set.
#include <gtest/gtest.h>
#include <termios.h>

#include <optional>
#include <string>
#include <vector>

#include "console/posix/charset_probe.h"
#include "console/posix/held_input.h"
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

// A line mode as a shell leaves it, with flags that no read changes.
termios shell_modes() {
    termios modes{};
    modes.c_iflag = BRKINT | ICRNL | IXON | IUTF8;
    modes.c_oflag = OPOST | ONLCR;
    modes.c_cflag = CS8 | CREAD;
    modes.c_lflag = ICANON | ECHO | ECHOE | ECHOCTL | ISIG | IEXTEN;
    modes.c_cc[VINTR] = 0x03;
    modes.c_cc[VQUIT] = 0x1c;
    modes.c_cc[VERASE] = 0x7f;
    modes.c_cc[VEOL] = 0;
    modes.c_cc[VEOL2] = _POSIX_VDISABLE;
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

// The found modes as `stty` changes them, the terminal that can signal the
// program or not (a program with no controlling terminal), and what each
// read makes of them: what the keyboard reads of them, the key wait's
// input and local flags (one key at a time, and its control characters),
// and a line read's modes, or none when it changes nothing.
TEST(ReadModes, FromTheModesFoundAndWhetherTheTerminalSignalsTheProgram) {
    constexpr cc_t off = _POSIX_VDISABLE;
    struct line_read {
        tcflag_t lflag;
        cc_t eol;
        cc_t eol2;
    };
    struct Case {
        const char* what;
        void (*stty)(termios&);
        bool signals_reach_program;
        console::terminal_modes keyboard;
        tcflag_t key_iflag;
        tcflag_t key_lflag;
        std::optional<line_read> line;
    } cases[] = {
        {"the controlling terminal", [](termios&) {}, true, {}, BRKINT | IUTF8, ECHOE | ECHOCTL | ISIG | IEXTEN,
         std::nullopt},
        {"no controlling terminal: the program takes Ctrl-C and Ctrl-\\", [](termios&) {}, false,
         {.interrupt_key = 0x03, .quit_key = 0x1c}, BRKINT | IUTF8, ECHOE | ECHOCTL | IEXTEN,
         line_read{ICANON | ECHO | ECHOE | ECHOCTL | IEXTEN, 0x03, 0x1c}},
        {"stty -isig, no controlling terminal: no key is a signal's",
         [](termios& m) { m.c_lflag &= ~static_cast<tcflag_t>(ISIG); }, false, {}, BRKINT | IUTF8,
         ECHOE | ECHOCTL | IEXTEN, std::nullopt},
        {"stty -isig on the controlling terminal", [](termios& m) { m.c_lflag &= ~static_cast<tcflag_t>(ISIG); },
         true, {}, BRKINT | IUTF8, ECHOE | ECHOCTL | IEXTEN, std::nullopt},
        {"stty intr ^G quit undef, no controlling terminal",
         [](termios& m) {
             m.c_cc[VINTR] = 0x07;
             m.c_cc[VQUIT] = _POSIX_VDISABLE;
         },
         false, {.interrupt_key = 0x07}, BRKINT | IUTF8, ECHOE | ECHOCTL | IEXTEN,
         line_read{ICANON | ECHO | ECHOE | ECHOCTL | IEXTEN, 0x07, off}},
        {"stty igncr -icrnl", [](termios& m) { m.c_iflag = (m.c_iflag & ~static_cast<tcflag_t>(ICRNL)) | IGNCR; },
         true, {.icrnl = false, .igncr = true}, BRKINT | IUTF8, ECHOE | ECHOCTL | ISIG | IEXTEN, std::nullopt},
        {"stty -iutf8: the key wait keeps it so", [](termios& m) { m.c_iflag &= ~static_cast<tcflag_t>(IUTF8); },
         true, {}, BRKINT, ECHOE | ECHOCTL | ISIG | IEXTEN, std::nullopt},
        {"stty -echo -echoctl", [](termios& m) { m.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOCTL); }, true,
         {.echo = false, .echoctl = false}, BRKINT | IUTF8, ECHOE | ISIG | IEXTEN, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        termios found = shell_modes();
        c.stty(found);

        const console::terminal_modes keyboard = console::keyboard_modes(found, c.signals_reach_program);
        EXPECT_EQ(keyboard.echo, c.keyboard.echo);
        EXPECT_EQ(keyboard.echoctl, c.keyboard.echoctl);
        EXPECT_EQ(keyboard.icrnl, c.keyboard.icrnl);
        EXPECT_EQ(keyboard.igncr, c.keyboard.igncr);
        EXPECT_EQ(keyboard.interrupt_key, c.keyboard.interrupt_key);
        EXPECT_EQ(keyboard.quit_key, c.keyboard.quit_key);

        const std::optional<termios> key = console::read_modes(console::read_mode::key, found, c.signals_reach_program);
        ASSERT_TRUE(key.has_value());
        termios key_wanted = found;
        key_wanted.c_iflag = c.key_iflag;
        key_wanted.c_lflag = c.key_lflag;
        key_wanted.c_cc[VMIN] = 1;
        key_wanted.c_cc[VTIME] = 0;
        expect_same(*key, key_wanted);

        const std::optional<termios> line = console::read_modes(console::read_mode::line, found, c.signals_reach_program);
        EXPECT_EQ(line.has_value(), c.line.has_value());
        if (!line || !c.line) continue;
        termios line_wanted = found;
        line_wanted.c_lflag = c.line->lflag;
        line_wanted.c_cc[VEOL] = c.line->eol;
        line_wanted.c_cc[VEOL2] = c.line->eol2;
        expect_same(*line, line_wanted);
    }
}

// The counts a terminal gives as modes end, and the reads between them:
// each read gets bytes that came alike, and says how they came; beyond those
// known, they came in the mode in force (a line read's echoed, a key read's
// not).
TEST(HeldInput, EachReadTakesBytesThatCameAlike) {
    constexpr bool echoed = true, unechoed = false;
    struct step {
        enum { mode_ends, line_read, key_read } what;
        std::size_t count;  // held, or taken
        bool echoed;        // in the mode that ends, or what the read says
        std::size_t alike;  // afterwards
    };
    struct Case {
        const char* what;
        std::vector<step> steps;
    } cases[] = {
        {"a key wait takes its key from what line mode left; key mode adds to it",
         {{step::mode_ends, 5, echoed, 5}, {step::key_read, 1, echoed, 4}, {step::mode_ends, 7, unechoed, 4},
          {step::line_read, 4, echoed, 3}, {step::line_read, 3, unechoed, 0}, {step::line_read, 6, echoed, 0}}},
        {"nothing known", {{step::key_read, 1, unechoed, 0}, {step::mode_ends, 0, echoed, 0}}},
        {"two key waits in a row, nothing typed in line mode between",
         {{step::mode_ends, 0, echoed, 0}, {step::key_read, 1, unechoed, 0}, {step::mode_ends, 3, unechoed, 3},
          {step::mode_ends, 3, echoed, 3}, {step::key_read, 1, unechoed, 2}, {step::mode_ends, 4, unechoed, 4},
          {step::line_read, 4, unechoed, 0}}},
        {"fewer than known: the terminal dropped them, and holds only new ones",
         {{step::mode_ends, 5, echoed, 5}, {step::mode_ends, 2, unechoed, 2}, {step::line_read, 2, unechoed, 0}}},
        {"a read beyond what is known", {{step::mode_ends, 2, unechoed, 2}, {step::line_read, 9, unechoed, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        console::held_input held;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const step& s = c.steps[i];
            SCOPED_TRACE(testing::Message() << "step " << i);
            if (s.what == step::mode_ends) held.mode_ends(s.count, s.echoed);
            else EXPECT_EQ(held.take(s.count, s.what == step::line_read), s.echoed);
            EXPECT_EQ(held.alike(), s.alike);
        }
    }
}

// The terminal's answer to the question of its character set, among keys
// typed before and after it, and what its column says.
TEST(CharsetProbe, TheCursorReportAmongTypedKeysAndWhatItsColumnSays) {
    using console::cursor_report;
    struct Case {
        std::string bytes;
        cursor_report::status_t status;
        std::size_t at = 0;
        std::size_t length = 0;
        int column = 0;
    } cases[] = {
        {"\x1b[1;2R", cursor_report::found, 0, 6, 2},
        {"\x1b[24;3R", cursor_report::found, 0, 7, 3},
        {"Ит\x1b[5;80Rал", cursor_report::found, 4, 7, 80},
        {"\x1b[A\x1b[1;2R", cursor_report::found, 3, 6, 2},  // an arrow typed first
        {"\x1bx\x1b[1;2R", cursor_report::found, 2, 6, 2},   // Alt+x
        {"", cursor_report::none},
        {"k", cursor_report::none},
        {"\x1b[A", cursor_report::none},
        {"\x1b[;2R", cursor_report::none},
        {"\x1b[1;R", cursor_report::none},
        {"\x1b[1;2~", cursor_report::none},
        {"\x1b[123456;2R", cursor_report::none},  // no row has so many digits
        {"\x1b", cursor_report::unfinished},
        {"\x1b[", cursor_report::unfinished},
        {"k\x1b[12", cursor_report::unfinished},
        {"\x1b[12;", cursor_report::unfinished},
        {"\x1b[12;3", cursor_report::unfinished},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const cursor_report got = console::find_cursor_report(c.bytes);
        EXPECT_EQ(got.status, c.status);
        if (got.status != cursor_report::found) continue;
        EXPECT_EQ(got.at, c.at);
        EXPECT_EQ(got.length, c.length);
        EXPECT_EQ(got.column, c.column);
    }
    EXPECT_EQ(console::utf8_by_column(2), true);
    EXPECT_EQ(console::utf8_by_column(3), false);
    for (const int column : {1, 4, 80}) EXPECT_EQ(console::utf8_by_column(column), std::nullopt) << column;
}

}  // namespace
