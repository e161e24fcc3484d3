// The keyboard of a terminal in memory: whole keys from bytes, and lines and
// key waits over a scripted terminal.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/channels.h"
#include "tests/memory_devices.h"
#include "tests/scripted_terminal.h"

namespace {

using console::decode_key;
using console::key_decoding;

TEST(DecodeKey, AWholeKeyAndHowManyBytesItTakes) {
    struct Case {
        std::string bytes;
        bool utf8;
        int code;
        std::size_t length;
    } cases[] = {
        {"q", true, 'q', 1},
        {"\r", true, 13, 1},
        {"\n", true, 13, 1},
        {"\xd0\xb9z", true, 0xA9, 2},          // й
        {"\xe2\x82\xac", true, '?', 3},        // € has no CP866 byte
        {"\xd0" "a", true, '?', 1},            // a byte that breaks it stays
        {"\x80", true, '?', 1},
        {"\xed\xa0\x80", true, '?', 1},        // a surrogate begins no character: a key a byte
        {"\xf4\x90\x80\x80", true, '?', 1},    // nor does a code above U+10FFFF
        {"\xe0\x80", true, '?', 1},            // an overlong form is broken at once, not waited for
        {"\xd0\xb9", false, 0xD0, 1},          // not a UTF-8 terminal: bytes
        {"\x1b[A", true, 0, 3},                // an arrow
        {"\x1b[15~x", true, 0, 5},             // F5 in xterm
        {"\x1b[[A", true, 0, 4},               // F1 on the Linux console
        {"\x1bOP", true, 0, 3},                // F1 in xterm
        {"\x1b\xd0\xb9", true, 0, 3},          // Alt+й
        {"\x1bx", true, 0, 2},                 // Alt+x
        {"\x1b\x1b[A", true, 0, 4},            // Alt+Up where Meta sends Esc
        {"\x1b\x1b[15~x", true, 0, 6},         // Alt+F5 likewise
        {"\x1b\x1bOP", true, 0, 4},            // Alt+F1 likewise
        {"\x1b\x1b[[A", true, 0, 5},           // Alt+F1 on the Linux console
        {"\x1b\x1bx", true, 0, 2},             // Alt+Esc, then x
        {"\x1b\x1b\x1b[A", true, 0, 2},        // Alt+Esc, then an arrow
        {"\x1b[1;5\xd0", true, 0, 5},          // broken sequence: the byte stays
        {"\x1b\xed\xa0\x80", true, 0, 2},      // Alt with only the start of a broken letter
        {"\x1b\xd0\xb9", false, 0, 2},
        // A stock xterm's Alt sets a letter's eighth bit rather than sending
        // Esc first: ë for Alt+k (no CP866 byte), the letter alone for Alt+к,
        // and on an 8-bit terminal the byte with its eighth bit.
        {"\xc3\xab", true, '?', 2},
        {"\xd0\xba", true, 0xAA, 2},
        {"\xeb", false, 0xEB, 1},
        {"\x1b[1;3A", true, 0, 6},            // its Alt+Up
    };
    for (const Case& c : cases) {
        const key_decoding k = decode_key(c.bytes, c.utf8, false);
        EXPECT_EQ(k.status, key_decoding::complete) << c.bytes;
        EXPECT_EQ(k.code, c.code) << c.bytes;
        EXPECT_EQ(k.length, c.length) << c.bytes;
    }
}

TEST(DecodeKey, OnlyAnEscapeWaitsBrieflyAndTheEndTakesWhatCame) {
    struct Case {
        std::string bytes;
        key_decoding::status_t waiting;
        int code_when_final;
    } cases[] = {
        {"", key_decoding::wait, -1},
        {"\xd0", key_decoding::wait, '?'},     // no time cut inside a character
        {"\xe2\x82", key_decoding::wait, '?'},
        {"\x1b\xd0", key_decoding::wait, 0},
        {"\x1b", key_decoding::wait_briefly, 27},  // Esc alone after the gap
        {"\x1b[", key_decoding::wait_briefly, 0},
        {"\x1b[1;", key_decoding::wait_briefly, 0},
        {"\x1b[[", key_decoding::wait_briefly, 0},
        {"\x1bO", key_decoding::wait_briefly, 0},
        {"\x1b\x1b", key_decoding::wait_briefly, 0},  // Alt+Esc, or Alt with a sequence
        {"\x1b\x1b[", key_decoding::wait_briefly, 0},
        {"\x1b\x1b[15", key_decoding::wait_briefly, 0},
        {"\x1b\x1bO", key_decoding::wait_briefly, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_key(c.bytes, true, false).status, c.waiting) << c.bytes;
        if (c.bytes.empty()) continue;
        const key_decoding k = decode_key(c.bytes, true, true);
        EXPECT_EQ(k.status, key_decoding::complete) << c.bytes;
        EXPECT_EQ(k.code, c.code_when_final) << c.bytes;
        EXPECT_EQ(k.length, c.bytes.size()) << c.bytes;
    }
}

TEST(EchoForm, ControlCharactersShowAsTheTerminalShowsThem) {
    EXPECT_EQ(console::echo_form("a\tb\n\x01\x7f", {}), "a\tb\n^A^?");
    EXPECT_EQ(console::echo_form("\x01", {.echo = true, .echoctl = false}), "\x01");
}

struct keyboard {
    explicit keyboard(bool utf8 = true) : keys(port, utf8) {
        port.misused = [](const char* what) { ADD_FAILURE() << what; };
    }
    std::string line() {
        std::string l;
        EXPECT_TRUE(keys.read_line(l));
        return l;
    }
    testing_support::scripted_terminal port;
    console::terminal_keys keys;
    testing_support::memory_output screen;
    console::session io{keys, screen};
};

TEST(TerminalKeys, APastedSessionGivesItsKeysAsAPipeWould) {
    keyboard k;
    k.port.arrived = "\xd0\x98\xd1\x82\n350\nk1 2 3\n4 5\nkkq";  // all echoed in line mode
    EXPECT_EQ(k.line(), "\x88\xE2\n");                          // "Ит" in CP866
    EXPECT_EQ(k.line(), "350\n");
    EXPECT_EQ(k.io.getch(), 'k');
    EXPECT_EQ(k.line(), "1 2 3\n");
    EXPECT_EQ(k.line(), "4 5\n");
    EXPECT_EQ(k.io.getch(), 'k');
    EXPECT_EQ(k.io.getch(), 'k');
    EXPECT_EQ(k.io.getch(), 'q');
    EXPECT_EQ(k.port.key_waits, 1) << "later keys come from what was read ahead";
    EXPECT_EQ(k.port.echoed, "") << "the terminal had shown all of it";
}

TEST(TerminalKeys, BytesThatCameWithTheKeyAreShownWhenALineTakesThem) {
    const std::optional<std::string> pause;
    keyboard k;
    k.port.later = {"k1", pause, "2 3 4 5\n"};
    EXPECT_EQ(k.io.getch(), 'k');
    EXPECT_EQ(k.port.echoed, "");
    EXPECT_EQ(k.line(), "12 3 4 5\n");
    EXPECT_EQ(k.port.echoed, "1");
}

// What arrives right after the key, before a pause, is read while echo is
// still off: the terminal never showed it, so the next line shows it.
TEST(TerminalKeys, TheBurstAfterAKeyIsReadWithItAndShownWithTheNextLine) {
    const std::optional<std::string> pause;
    struct Case {
        const char* what;
        std::deque<std::optional<std::string>> typed;
        const char* shown;  // by the program, when the line is read
    } cases[] = {
        {"a line right after the key", {"k", "12\n"}, "12\n"},
        {"in pieces", {"k", "1", "2\n"}, "12\n"},
        {"a pause ends the burst", {"k", "1", pause, "2\n"}, "1"},
        {"a line after a pause comes in line mode", {"k", pause, "12\n"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        keyboard k;
        k.port.later = c.typed;
        EXPECT_EQ(k.io.getch(), 'k');
        EXPECT_EQ(k.port.echoed, "");
        EXPECT_EQ(k.line(), "12\n");
        EXPECT_EQ(k.port.echoed, c.shown);
        EXPECT_EQ(k.port.key_waits, 1);
    }
}

// A terminal that keeps what follows a key (POSIX) hands it to the next
// line read, unechoed: shown when a line takes it, its Enter a line's end
// as line mode would have made it, its keys that interrupt acting.
TEST(TerminalKeys, WhatTheTerminalHeldFromKeyModeIsTakenAsTypedWithTheKey) {
    struct Case {
        const char* what;
        std::string held;
        std::deque<std::optional<std::string>> later;  // typed in line mode afterwards
        void (*stty)(console::terminal_modes&);
        std::vector<std::string> lines;
        const char* shown;  // by the program
    } cases[] = {
        {"lines ended by Enter, the rest ended in line mode", "1 2\r3", {" 4\n"}, [](console::terminal_modes&) {},
         {"1 2\n", "3 4\n"}, "1 2\n3"},
        {"stty igncr drops its Enter", "7\r8", {"\n"}, [](console::terminal_modes& m) { m.igncr = true; }, {"78\n"},
         "78"},
        {"stty -echo shows nothing", "5\r", {}, [](console::terminal_modes& m) { m.echo = false; }, {"5\n"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        keyboard k;
        c.stty(k.port.found);
        k.port.held = c.held;
        k.port.later = c.later;
        for (const std::string& line : c.lines) EXPECT_EQ(k.line(), line);
        EXPECT_EQ(k.port.echoed, c.shown);
    }

    keyboard interrupted;
    interrupted.port.found.interrupt_key = 0x03;
    interrupted.port.held = "ab\x03" "cd\r";
    EXPECT_THROW(interrupted.line(), testing_support::ended_by_signal) << "Ctrl-C typed after a key";
}

TEST(TerminalKeys, EnterTypedWithTheKeyEndsALineAsInLineMode) {
    keyboard k;
    k.port.later = {"k7 8\r\x01"};
    EXPECT_EQ(k.io.getch(), 'k');
    EXPECT_EQ(k.line(), "7 8\n");
    EXPECT_EQ(k.port.echoed, "7 8\n");
    EXPECT_EQ(k.io.getch(), 1) << "a key wait shows nothing of what it takes";
    EXPECT_EQ(k.port.echoed, "7 8\n");

    keyboard silent;
    silent.port.found.echo = false;
    silent.port.found.igncr = true;
    silent.port.later = {"k7\r8\n"};
    EXPECT_EQ(silent.io.getch(), 'k');
    EXPECT_EQ(silent.line(), "78\n");
    EXPECT_EQ(silent.port.echoed, "");
}

TEST(TerminalKeys, EveryKeyIsReadWhole) {
    const std::optional<std::string> pause;
    struct Case {
        const char* what;
        std::deque<std::optional<std::string>> typed;
        int first;
        int second;  // the key after it
    } cases[] = {
        {"Alt+й", {"\x1b\xd0\xb9", "z"}, 0, 'z'},
        {"Alt+й in pieces", {"\x1b", "\xd0", pause, "\xb9", "z"}, 0, 'z'},
        {"Linux F1", {"\x1b[[A", "z"}, 0, 'z'},
        {"й split by a pause", {"\xd0", pause, "\xb9", "z"}, 0xA9, 'z'},
        {"a byte that breaks й", {"\xd0", "z"}, '?', 'z'},
        {"a surrogate in pieces", {"\xed", "\xa0\x80"}, '?', '?'},
        {"Esc alone", {"\x1b", pause, "z"}, 27, 'z'},
        {"Esc then a letter in the gap", {"\x1b", "z", "y"}, 0, 'y'},
        {"an arrow in pieces", {"\x1b[", "A", "z"}, 0, 'z'},
        {"Alt+Up, Meta sending Esc", {"\x1b\x1b[A", "z"}, 0, 'z'},
        {"Alt+F5 in pieces", {"\x1b", "\x1b", "[15", "~", "z"}, 0, 'z'},
        {"Alt+F1 in pieces", {"\x1b\x1b", "O", "P", "z"}, 0, 'z'},
        {"Alt+Esc alone", {"\x1b\x1b", pause, "z"}, 0, 'z'},
    };
    for (const Case& c : cases) {
        keyboard k;
        k.port.later = c.typed;
        EXPECT_EQ(k.io.getch(), c.first) << c.what;
        EXPECT_EQ(k.io.getch(), c.second) << c.what;
        EXPECT_FALSE(k.port.mode) << c.what;
    }
}

// A terminal that leaves Ctrl-C and Ctrl-\ to the program (it is not its
// controlling terminal): they act the moment they come, wherever they are,
// and a line read meets them as the line's end.
TEST(TerminalKeys, SignalKeysLeftToTheProgramActAtOnce) {
    using console::typed_signal;
    const std::optional<std::string> pause;
    struct Case {
        const char* what;
        std::string typed_ahead;  // echoed, before the first read
        std::deque<std::optional<std::string>> later;
        bool key_wait;  // what is waited for: a key, or a line
        typed_signal signal;
    } cases[] = {
        {"Ctrl-C at a key wait", "", {"\x03"}, true, typed_signal::interrupt},
        {"Ctrl-\\ at a key wait", "", {"\x1c"}, true, typed_signal::quit},
        {"Ctrl-C with the key, before it is taken", "", {"k\x03"}, true, typed_signal::interrupt},
        {"Ctrl-C inside an escape sequence", "", {"\x1b[", "\x03"}, true, typed_signal::interrupt},
        {"Ctrl-C after a pause in a UTF-8 key", "", {"\xd0", pause, "\x03"}, true, typed_signal::interrupt},
        {"Ctrl-C as the key wait begins", "\x03", {}, true, typed_signal::interrupt},
        {"Ctrl-C in a line", "Ита\x03", {}, false, typed_signal::interrupt},
        {"Ctrl-\\ in a line typed later", "", {"Ита", "\x1c"}, false, typed_signal::quit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        keyboard k;
        k.port.found.interrupt_key = 0x03;
        k.port.found.quit_key = 0x1c;
        k.port.arrived = c.typed_ahead;
        k.port.later = c.later;
        std::string line;
        try {
            if (c.key_wait) k.io.getch();
            else k.keys.read_line(line);
            ADD_FAILURE() << "the read went on";
        } catch (const testing_support::ended_by_signal& ended) {
            EXPECT_EQ(ended.signal, c.signal);
        }
        EXPECT_FALSE(k.port.mode);
    }
}

TEST(TerminalKeys, AnIgnoredSignalKeyIsDroppedWithTheLineItInterrupted) {
    keyboard k;
    k.port.found.interrupt_key = 0x03;
    k.port.signals_ignored = true;
    k.port.arrived = "Рим\x03";
    k.port.later = {"Ита", "лия\n"};
    EXPECT_EQ(k.line(), "\x88\xE2\xA0\xAB\xA8\xEF\n");  // "Италия" in CP866
    k.port.later = {"\x03", "k\x03z"};
    EXPECT_EQ(k.io.getch(), 'k');
    EXPECT_EQ(k.io.getch(), 'z');
    EXPECT_EQ(k.port.signals.size(), 3u);
}

TEST(TerminalKeys, SignalKeysAreKeysWhereTheTerminalSignalsItself) {
    keyboard k;  // the controlling terminal: it never hands such a key over
    k.port.later = {"\x03"};
    EXPECT_EQ(k.io.getch(), 3);
    k.port.arrived = "a\x03z\n";
    EXPECT_EQ(k.line(), "a\x03z\n");
    EXPECT_TRUE(k.port.signals.empty());
}

TEST(TerminalKeys, TheEndOfInputLasts) {
    keyboard k;
    k.port.arrived = "abc";  // Ctrl-D after some characters, then again
    EXPECT_EQ(k.line(), "abc");
    std::string line;
    EXPECT_FALSE(k.keys.read_line(line));
    EXPECT_EQ(k.io.getch(), console::end_of_input_key);
    EXPECT_EQ(k.io.getch(), console::end_of_input_key);
    EXPECT_EQ(k.port.key_waits, 0);

    keyboard at_key_wait;
    EXPECT_EQ(at_key_wait.io.getch(), console::end_of_input_key);
    EXPECT_FALSE(at_key_wait.port.mode);
    EXPECT_FALSE(at_key_wait.keys.read_line(line));
    EXPECT_EQ(at_key_wait.io.getch(), console::end_of_input_key);
}

}  // namespace
