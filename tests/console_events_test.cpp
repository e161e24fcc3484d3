// The Windows console's input in memory: key events to a terminal's keys,
// the console's cooked reads to lines, each read in the mode it needs, over
// a scripted console beneath the one keyboard of a terminal (keys.h).
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "console/channels.h"
#include "console/cp866.h"
#include "console/keys.h"
#include "console/windows/channel_text.h"
#include "console/windows/console_events.h"
#include "console/windows/utf16.h"
#include "tests/memory_devices.h"

namespace {

using namespace console::literals;
using console::console_calls;
using console::console_key_event;
namespace win32 = console::win32;

// The lowest three bits are the ones a cooked read needs; 0x1F0 is the rest, which the mode
// changes must keep.
constexpr std::uint32_t line_mode = 0x1F7;  // what a console starts with: line input, echo, processed, ...

// Ctrl-C as the console's own event: its handler ends the process.
struct interrupted {};

// A console driven by a script: the results of its cooked reads, and the
// key events typed at its key waits. As on the console, a cooked read first
// takes the characters of key events still waiting, up to an Enter. Once
// the script is used up, a cooked read returns nothing (the end) and so
// does a key wait. Key events come as the input mode in force makes them:
// with terminal sequences on, an arrow is the characters of its sequence;
// with processed input on, Ctrl-C is no key but the console's interrupt.
class scripted_console final : public console_calls {
public:
    struct cooked {
        std::u16string units;
        cooked_status status = cooked_status::read;
        bool fails = false;  // the call fails, as on a console that has gone
    };
    std::deque<cooked> reads;
    std::deque<console_key_event> events;
    bool events_fail = false;  // once the events are used up, reading one fails
    std::uint32_t mode = line_mode;
    std::vector<std::uint32_t> modes_of_waits;         // the mode each event was read in
    std::vector<std::uint32_t> modes_of_cooked_reads;
    int key_waits = 0;
    int cooked_reads = 0;
    std::u16string shown;  // what the keyboard showed of its own

    cooked_status read_cooked(std::u16string& units) override {
        modes_of_cooked_reads.push_back(mode);
        constexpr std::uint32_t line_input_echo_processed = 0x7;
        EXPECT_EQ(mode & line_input_echo_processed, line_input_echo_processed) << "a cooked read without line input";
        ++cooked_reads;
        while (!events.empty()) {
            const console_key_event event = events.front();
            events.pop_front();
            // A release types nothing, but for Alt's, which brings what
            // Alt+Numpad composed.
            const bool alt = event.virtual_key == win32::vk_menu;
            if ((!event.key_down && !alt) || event.unit == 0) continue;
            if (event.unit == u'\r') {
                units += u"\r\n";
                return cooked_status::read;
            }
            units.push_back(event.unit);
        }
        if (reads.empty()) return cooked_status::read;
        if (reads.front().fails) throw console::input_error{"the handle is invalid"};
        units += reads.front().units;
        const cooked_status status = reads.front().status;
        reads.pop_front();
        return status;
    }
    void enter_mode(std::uint32_t (*needed)(std::uint32_t)) override {
        EXPECT_FALSE(in_read_) << "a read's mode set within another's";
        in_read_ = true;
        callers_mode_ = mode;
        mode = needed(mode);
        if ((mode & win32::enable_line_input) == 0) ++key_waits;
    }
    void leave_mode() override {
        EXPECT_TRUE(in_read_) << "a read's mode left outside of it";
        in_read_ = false;
        mode = callers_mode_;
    }
    bool read_event(console_key_event& event) override {
        EXPECT_TRUE(in_read_) << "a key event read in the caller's mode";
        modes_of_waits.push_back(mode);
        if (events.empty() && events_fail) throw console::input_error{"the handle is invalid"};
        if (!peek_event(event, false)) return false;
        events.pop_front();
        return true;
    }
    bool peek_event(console_key_event& event, bool) override {
        if (events.empty()) return false;
        as_the_mode_makes_it();
        event = events.front();
        return true;
    }
    void show(std::u16string_view text) override { shown += text; }

private:
    void as_the_mode_makes_it() {
        const console_key_event key = events.front();
        if (key.key_down && key.unit == u'\x03' && (mode & win32::enable_processed_input)) throw interrupted{};
        if (key.virtual_key == win32::vk_up && key.unit == 0 && (mode & win32::enable_virtual_terminal_input)) {
            events.pop_front();
            if (!key.key_down) return as_the_mode_makes_it();
            for (const char16_t c : std::u16string_view(u"A[\x1b"))
                events.push_front({.key_down = true, .virtual_key = 0, .unit = c});
        }
    }
    bool in_read_ = false;
    std::uint32_t callers_mode_ = 0;
};

// The order of the members matters, since they are built in it and later ones are given earlier
// ones: the port gets the console, the keys get the port, and the session gets the keys and the
// screen. The keys decode UTF-8, while the tests see characters as CP866 bytes.
struct keyboard {
    scripted_console console;
    console::console_port port{console};
    console::terminal_keys keys{port, true};
    testing_support::memory_output screen;
    console::session io{keys, screen};

    std::string line() {
        std::string l;
        EXPECT_TRUE(keys.read_line(l));
        return l;
    }
};

// Key events as the console makes them.
console_key_event down(std::uint16_t virtual_key, char16_t unit, std::uint32_t control_keys = 0) {
    return {.key_down = true, .virtual_key = virtual_key, .unit = unit, .control_keys = control_keys};
}
console_key_event up(std::uint16_t virtual_key, char16_t unit, std::uint32_t control_keys = 0) {
    return {.key_down = false, .virtual_key = virtual_key, .unit = unit, .control_keys = control_keys};
}
// A typed key: its press and its release.
std::vector<console_key_event> press(std::uint16_t virtual_key, char16_t unit, std::uint32_t control_keys = 0) {
    return {down(virtual_key, unit, control_keys), up(virtual_key, unit, control_keys)};
}
std::vector<console_key_event> operator+(std::vector<console_key_event> a, const std::vector<console_key_event>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr std::uint32_t left_alt = win32::left_alt_pressed;
constexpr std::uint32_t left_ctrl = win32::left_ctrl_pressed;
// Windows reports AltGr as left Ctrl with right Alt, so these two together must not be taken for a
// Ctrl or Alt combination when a character comes with them.
constexpr std::uint32_t alt_gr = win32::left_ctrl_pressed | win32::right_alt_pressed;
constexpr std::uint16_t vk_return = 0x0D;
constexpr std::uint16_t vk_f5 = 0x74;

// Alt held while `keys` are typed on the numeric keypad; the console gives
// the composed character, if any, with the release of Alt.
std::vector<console_key_event> alt_numpad(const std::vector<std::uint16_t>& keys, char16_t composed,
                                          std::uint32_t grey = 0) {
    // The digits carry no character while Alt is down. Alt's own release brings the composed one,
    // and its control keys are clear because Alt is already up by then.
    std::vector<console_key_event> events = {down(win32::vk_menu, 0, left_alt)};
    for (const std::uint16_t key : keys) events = events + press(key, 0, left_alt | grey);
    events.push_back(up(win32::vk_menu, composed));
    return events;
}

// What a terminal's bytes the events make.
std::string bytes_sent_for(const std::vector<console_key_event>& events) {
    console::key_event_translator translator;
    std::string bytes;
    for (const console_key_event& event : events) translator.take(event, bytes);
    return bytes;
}

// Key events at a key wait, then a Z typed: the key they give, and the next
// key wait's.
struct key_case {
    const char* what;
    std::vector<console_key_event> events;
    int code;
    int next = 'z';  // the Z, unless the events hold another key
};

// The Z after each case shows where the key under test ended: a leftover half or repeat would be
// read in its place. Each case gets a new keyboard, since what was read ahead and a reached end
// stay with it.
void expect_keys(const std::vector<key_case>& cases) {
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.what);
        keyboard k;
        k.console.events.assign(c.events.begin(), c.events.end());
        const auto next = press('Z', u'z');
        k.console.events.insert(k.console.events.end(), next.begin(), next.end());
        EXPECT_EQ(k.io.getch(), c.code);
        EXPECT_EQ(k.console.mode, line_mode) << "the mode before the wait is back";
        EXPECT_EQ(k.io.getch(), c.next) << "what is left of the key is read as another";
        for (const std::uint32_t mode : k.console.modes_of_waits) EXPECT_EQ(mode, console::key_wait_mode(line_mode));
    }
}

// A character gives its CP866 byte, as ж gives 0xA6, or ? if it has none. A special key, or one
// typed with Alt, gives a single 0 with no second code after it: the z must follow at once. Ctrl-J
// gives 13 like Enter.
TEST(ConsoleKeys, EachKeyAndWhatItLeavesForTheNextWait) {
    using namespace win32;
    // The modifiers alone do not decide. AltGr+q has Ctrl and Alt set but brings @, so it is the
    // character, while right Alt without Ctrl makes x a 0. On the keypad, End and Right without
    // `enhanced_key` are the digits 1 and 6 of a composition; Up with that flag is an arrow. The
    // two halves of an emoji are one ? whether or not a release comes between them, but a first
    // half followed by q is a ? and then q.
    expect_keys({
        {"a letter", press('Q', u'q'), 'q'},
        {"a capital, Shift first", std::vector{down(vk_shift, 0, 0x10)} + press('Q', u'Q', 0x10), 'Q'},
        {"a Cyrillic letter", press(0xBA, u'ж'), 0xA6},
        {"a character without a CP866 byte", press('E', u'€', alt_gr), '?'},
        {"Enter", press(vk_return, u'\r'), 13},
        {"Ctrl-M", press('M', u'\r', left_ctrl), 13},
        {"Ctrl-J, as Windows gives it", press('J', u'\n', left_ctrl), 13},
        {"Ctrl-J, as Wine gives it", press(vk_return, u'\n', left_ctrl), 13},
        {"Ctrl-A", press('A', u'\x01', left_ctrl), 1},
        {"Esc with its character (Windows)", press(vk_escape, u'\x1b'), 27},
        {"Esc without one (Wine)", press(vk_escape, 0), 27},
        {"an arrow", press(vk_up, 0, enhanced_key), 0},
        {"F5", press(vk_f5, 0), 0},
        {"Alt+x", std::vector{down(vk_menu, 0, left_alt)} + press('X', u'x', left_alt) +
                      std::vector{up(vk_menu, 0)},
         0},
        {"Alt+ж (Wine: no virtual key)", press(0, u'ж', left_alt), 0},
        {"right Alt+x, a layout without AltGr", press('X', u'x', win32::right_alt_pressed), 0},
        {"Alt+Esc", press(vk_escape, u'\x1b', left_alt), 0},
        {"Alt and a grey arrow is no composition", press(vk_up, 0, left_alt | enhanced_key), 0},
        {"AltGr+q gives @ (German)", std::vector{down(vk_control, 0, left_ctrl), down(vk_menu, 0, alt_gr)} +
                                         press('Q', u'@', alt_gr),
         '@'},
        {"AltGr with a key without a character", press('Z', 0, alt_gr), 0},
        {"Alt+Numpad 1 6 6", alt_numpad({vk_numpad0 + 1, vk_numpad0 + 6, vk_numpad0 + 6}, u'ж'), 0xA6},
        {"Alt+Numpad with Num Lock off", alt_numpad({vk_end, vk_right, vk_right}, u'ж'), 0xA6},
        {"Alt+Numpad that composes nothing", alt_numpad({vk_numpad0}, 0), 0},
        {"Alt tapped alone after Alt+Numpad: the composing ended with its key",
         alt_numpad({vk_numpad0 + 1, vk_numpad0 + 6, vk_numpad0 + 6}, u'ж') +
             std::vector{down(vk_menu, 0, left_alt), up(vk_menu, 0)},
         0xA6},
        {"a paste: the character on a release of Alt alone", std::vector{up(vk_menu, u'ж')}, 0xA6},
        {"a character no key types", press(win32::vk_packet, u'ж'), 0xA6},
        {"the release of the Enter that ended the line before",
         std::vector{up(vk_return, u'\r')} + press('Q', u'q'), 'q'},
        {"a key down whose release has not come", std::vector{down('A', u'a')}, 'a'},
        {"an emoji, each half pressed and released (Wine)", press(0, 0xD83D) + press(0, 0xDE00), '?'},
        {"an emoji, both halves pressed first", std::vector{down(0, 0xD83D), down(0, 0xDE00)}, '?'},
        {"half an emoji, then a letter", press(0, 0xD83D) + press('Q', u'q'), '?', 'q'},
        {"the second half of an emoji alone", press(0, 0xDE00), '?'},
    });
}

// A dead key reports no character; the console gives what it composes
// with the next key's press, or both characters when it composes nothing.
TEST(ConsoleKeys, ADeadKeyIsNoKeyAndWhatItComposesIsTheKey) {
    using namespace win32;
    constexpr std::uint16_t vk_apostrophe = 0xDE;  // US-International's dead ' and "
    constexpr std::uint16_t vk_circumflex = 0xDC;  // German's dead ^
    constexpr std::uint32_t shift = 0x10;
    // Where no key results, the first wait goes on to the added Z and the second meets the end,
    // hence z and end_of_input_key. With Ctrl or Alt held the same characterless event is a key
    // and gives 0. A composed é, ë or â is one ?, because CP866 lacks it. When nothing composes,
    // both characters come on one virtual key, S, and the second must not be dropped as a repeat
    // of the first.
    expect_keys({
        {"a dead key, then a letter it composes with: é, no CP866 byte",
         press(vk_apostrophe, 0) + press('E', u'é'), '?'},
        {"a dead key, then space: its accent alone", press(vk_circumflex, 0) + press(' ', u'^'), '^'},
        {"a dead key typed with Shift (US-International \")",
         std::vector{down(vk_shift, 0, shift)} + press(vk_apostrophe, 0, shift) + std::vector{up(vk_shift, 0)} +
             press('E', u'ë'),
         '?'},
        {"a dead key, then a letter it does not compose with: both, the second typed ahead",
         press(vk_apostrophe, 0) + std::vector{down('S', u'\''), down('S', u's'), up('S', u's')}, '\'', 's'},
        {"the same, each character pressed and released",
         press(vk_apostrophe, 0) + press('S', u'\'') + press('S', u's'), '\'', 's'},
        {"a dead key held down composes once", std::vector{down(vk_circumflex, 0), down(vk_circumflex, 0)} +
                                                   std::vector{up(vk_circumflex, 0)} + press('A', u'â'),
         '?'},
        {"a key that the layout leaves empty is no key either", press(vk_oem_102, 0), 'z',
         console::end_of_input_key},
        {"a digit's key that gives nothing", press('2', 0), 'z', console::end_of_input_key},
        {"with Ctrl, a key without a character is a key", press('2', 0, left_ctrl), 0},
        {"with Alt, so is a dead key's", press(vk_apostrophe, 0, left_alt), 0},
    });
}

// No Z follows here, so the wait runs out of events after the dead key. The caller's mode must
// come back on this way out too.
TEST(ConsoleKeys, ADeadKeyAsTheLastEventIsNoKeyButTheEnd) {
    keyboard k;
    const auto dead = press(0xDE, 0);
    k.console.events.assign(dead.begin(), dead.end());
    EXPECT_EQ(k.io.getch(), console::end_of_input_key);
    EXPECT_EQ(k.console.mode, line_mode);
}

// Auto-repeat sends more key-downs of a key held down before its release;
// a paste gives each character a press and a release of its own.
TEST(ConsoleKeys, AKeyHeldDownIsOnePress) {
    using namespace win32;
    // A changed character does not end a repeat: K turns into k when Shift is let go and is still
    // the same press. Key 0 and vk_packet do not tell which key was used, so two presses with them
    // are two characters, giving 0xA6 twice. A release in between makes a new press even of the
    // same letter.
    expect_keys({
        {"a letter held: the repeats before its release",
         std::vector{down('K', u'k'), down('K', u'k'), down('K', u'k'), up('K', u'k')}, 'k'},
        {"held with no release yet: the next key ends the repeats",
         std::vector{down('K', u'k'), down('K', u'k'), down('K', u'k')}, 'k'},
        {"an arrow held", std::vector{down(vk_up, 0, enhanced_key), down(vk_up, 0, enhanced_key)}, 0},
        {"Shift let go while a letter is held",
         std::vector{down(vk_shift, 0, 0x10), down('K', u'K', 0x10), down('K', u'K', 0x10), up(vk_shift, 0),
                     down('K', u'K'), up('K', u'K')},
         'K'},
        {"the same letter pressed again after its release is a new press",
         std::vector{down('K', u'k'), down('K', u'k'), up('K', u'k')} + press('K', u'k'), 'k', 'k'},
        {"a paste of repeated letters keeps each", press('K', u'k') + press('K', u'k'), 'k', 'k'},
        {"so do characters that came without a key (Wine's beyond ASCII)",
         std::vector{down(0, u'ж'), down(0, u'ж')}, 0xA6, 0xA6},
        {"and characters that no key types", std::vector{down(vk_packet, u'ж'), down(vk_packet, u'ж')}, 0xA6,
         0xA6},
    });
}

// What a key wait leaves in the console's input is typed ahead for the line
// read that follows, and the console's cooked read takes it there; the
// repeats of a key held down at the wait are no part of it.
TEST(ConsoleKeys, TheRepeatsOfAKeyHeldAtAWaitAreNotTypedAhead) {
    using namespace win32;
    // Each character pressed and released on its key of a US layout.
    const auto typed = [](std::u16string_view text) {
        std::vector<console_key_event> events;
        for (const char16_t c : text) {
            const char16_t key = c == u'\r' ? vk_return : c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c;
            events = events + press(static_cast<std::uint16_t>(key), c);
        }
        return events;
    };
    struct Case {
        const char* what;
        std::vector<console_key_event> events;
        std::string line;
    } cases[] = {
        {"held, released, then the line typed",
         std::vector{down('K', u'k'), down('K', u'k'), down('K', u'k'), up('K', u'k')} + typed(u"1 2 3\r"),
         "1 2 3\n"},
        {"the repeats and the release after Shift's release",
         std::vector{down('K', u'k'), down('K', u'k'), up(vk_shift, 0), down('K', u'k'), up('K', u'k')} +
             typed(u"1 2 3\r"),
         "1 2 3\n"},
        {"a line typed while the key is still held ends its repeats",
         std::vector{down('K', u'k'), down('K', u'k')} + typed(u"1 2 3\r"), "1 2 3\n"},
        {"a paste keeps every letter", typed(u"kkk1 2 3\r"), "kk1 2 3\n"},
        {"a letter typed ahead after the release is the line's",
         std::vector{down('K', u'k'), up('K', u'k')} + typed(u"k1\r"), "k1\n"},
        {"a character that comes with Alt's release while the key is held is the line's",
         std::vector{down('K', u'k'), down(vk_menu, 0, left_alt), up(vk_menu, u'ж')} + typed(u"1\r"), "ж1\n"_cp866},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        keyboard k;
        k.console.events.assign(c.events.begin(), c.events.end());
        EXPECT_EQ(k.io.getch(), 'k');
        EXPECT_EQ(k.line(), c.line);
        EXPECT_EQ(k.console.cooked_reads, 1);
        EXPECT_EQ(k.console.mode, line_mode);
    }
}

// The cooked read takes the release of a key held at a wait unseen: the
// same key pressed at the next wait is a new press, not one more repeat.
TEST(ConsoleKeys, AKeyHeldAtAWaitAndPressedAgainAfterALineIsANewPress) {
    using namespace win32;
    std::vector<console_key_event> events = {down('K', u'k'), down('K', u'k')};  // held, and repeating
    events = events + press('1', u'1') + std::vector{up('K', u'k')} + press(vk_return, u'\r');
    events = events + press('K', u'k') + press('Z', u'z');
    keyboard k;
    k.console.events.assign(events.begin(), events.end());
    EXPECT_EQ(k.io.getch(), 'k');
    EXPECT_EQ(k.line(), "1\n");
    EXPECT_EQ(k.io.getch(), 'k') << "taken for a repeat of the key held before the line";
    EXPECT_EQ(k.io.getch(), 'z');
}

TEST(ConsoleKeys, EachKeySendsWhatATerminalSendsForIt) {
    using namespace win32;
    struct Case {
        const char* what;
        std::vector<console_key_event> events;
        std::string bytes;
    } cases[] = {
        {"a letter", press('Q', u'q'), "q"},
        {"a Cyrillic letter, as UTF-8", press(0xBA, u'ж'), "ж"},
        {"an emoji, in its two halves", press(0, 0xD83D) + press(0, 0xDE00), "😀"},
        {"half an emoji, then a letter", press(0, 0xD83D) + press('Q', u'q'), "\uFFFDq"},
        {"Enter", press(vk_return, u'\r'), "\r"},
        {"Esc without its character", press(vk_escape, 0), "\x1b"},
        {"an arrow", press(vk_up, 0, enhanced_key), "\x1b[A"},
        {"Home", press(vk_home, 0, enhanced_key), "\x1b[H"},
        {"Delete", press(vk_delete, 0, enhanced_key), "\x1b[3~"},
        {"F1", press(vk_f1, 0), "\x1bOP"},
        {"F5", press(vk_f5, 0), "\x1b[15~"},
        {"F12", press(vk_f12, 0), "\x1b[24~"},
        {"a key of its own, by its virtual-key code", press(0xA6, 0), "\x1b[27;1;166~"},
        {"Alt+x", std::vector{down(vk_menu, 0, left_alt)} + press('X', u'x', left_alt) + std::vector{up(vk_menu, 0)},
         "\x1bx"},
        {"Alt+ж", press(0, u'ж', left_alt), "\x1bж"},
        {"Alt+Up", press(vk_up, 0, left_alt | enhanced_key), "\x1b\x1b[A"},
        {"Alt+Esc", press(vk_escape, u'\x1b', left_alt), "\x1b\x1b"},
        {"AltGr+q", press('Q', u'@', alt_gr), "@"},
        {"Alt+Numpad 1 6 6", alt_numpad({vk_numpad0 + 1, vk_numpad0 + 6, vk_numpad0 + 6}, u'ж'), "ж"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bytes_sent_for(c.events), c.bytes);
    }
}

// The keys whose character on the console is not what a Linux terminal
// (xterm) sends for them: each sends the Linux bytes, and so gives the code
// that the one key decoder gives the Linux program for them.
TEST(ConsoleKeys, KeysThatTheConsoleTypesOtherwiseGiveTheLinuxCode) {
    using namespace win32;
    constexpr std::uint32_t shift = win32::shift_pressed;
    struct Case {
        const char* what;
        std::vector<console_key_event> windows;  // the console's events, its character in each
        std::string linux_bytes;
        int code;
    } cases[] = {
        {"Backspace: BS on the console, DEL on Linux", press(vk_back, u'\b'), "\x7f", 127},
        {"Ctrl+Backspace: DEL on the console, BS on Linux", press(vk_back, u'\x7f', left_ctrl), "\b", 8},
        {"Alt+Backspace", std::vector{down(vk_menu, 0, left_alt)} + press(vk_back, u'\b', left_alt) +
                              std::vector{up(vk_menu, 0)},
         "\x1b\x7f", 0},
        {"Shift+Tab: a tab on the console, a sequence on Linux",
         std::vector{down(vk_shift, 0, shift)} + press(vk_tab, u'\t', shift) + std::vector{up(vk_shift, 0)}, "\x1b[Z",
         0},
        {"Ctrl+Tab: nothing on the console", press(vk_tab, 0, left_ctrl), "\t", 9},
        {"Ctrl+Space, with the console's space", press(vk_space, u' ', left_ctrl), std::string(1, '\0'), 0},
        {"Ctrl+Space, without", press(vk_space, 0, left_ctrl), std::string(1, '\0'), 0},
        {"Ctrl+2", press('2', 0, left_ctrl), std::string(1, '\0'), 0},
        {"Ctrl+3", press('3', 0, left_ctrl), "\x1b", 27},
        {"Ctrl+4", press('4', 0, left_ctrl), "\x1c", 28},
        {"Ctrl+6", press('6', 0, left_ctrl), "\x1e", 30},
        {"Ctrl+7", press('7', 0, left_ctrl), "\x1f", 31},
        {"Ctrl+8", press('8', 0, left_ctrl), "\x7f", 127},
        {"Ctrl+1: the digit", press('1', 0, left_ctrl), "1", '1'},
        {"Ctrl+0", press('0', 0, left_ctrl), "0", '0'},
        // Alike on both, and so kept.
        {"Tab", press(vk_tab, u'\t'), "\t", 9},
        {"Ctrl+H", press('H', u'\b', left_ctrl), "\b", 8},
        {"Ctrl+Shift+6, the console's RS", std::vector{down(vk_shift, 0, shift)} + press('6', u'\x1e', left_ctrl | shift),
         "\x1e", 30},
        {"AltGr+7 of a German layout keeps its character", press('7', u'{', alt_gr), "{", '{'},
        {"AltGr+Space keeps its character", press(vk_space, u' ', alt_gr), " ", ' '},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bytes_sent_for(c.windows), c.linux_bytes);
        EXPECT_EQ(console::decode_key(c.linux_bytes, true, true).code, c.code) << "the Linux program's code";
        keyboard k;
        k.console.events.assign(c.windows.begin(), c.windows.end());
        EXPECT_EQ(k.io.getch(), c.code);
    }
}

// Whatever input mode the console was left with, a key wait reads an arrow
// as one key, not the three characters of a terminal sequence, and Ctrl-C
// interrupts it rather than being a key; the mode left is back after.
TEST(ConsoleKeys, AKeyWaitReadsInTheModeItNeedsWhateverTheConsoleWasLeftWith) {
    const std::uint32_t left_modes[] = {
        line_mode,
        0x1F1,  // by a key wait whose process was killed
        0x3F7,  // with terminal sequences on
        0x200,  // with terminal sequences on and Ctrl-C a key
        0x000,
    };
    for (const std::uint32_t left : left_modes) {
        SCOPED_TRACE(left);
        keyboard k;
        k.console.mode = left;
        const auto keys = press(win32::vk_up, 0, win32::enhanced_key) + press('Z', u'z') +
                          press('C', u'\x03', left_ctrl);
        k.console.events.assign(keys.begin(), keys.end());
        EXPECT_EQ(k.io.getch(), 0);
        EXPECT_EQ(k.io.getch(), 'z');
        EXPECT_EQ(k.console.mode, left);
        EXPECT_THROW(k.io.getch(), interrupted);
        EXPECT_EQ(k.console.mode, left);
    }
}

// A console left without line input and echo (what a key wait leaves when
// its process is killed) would neither show a typed line nor end it.
TEST(ConsoleLines, ALineReadSetsTheModeItNeedsAndPutsTheCallersBack) {
    // Each row gives one caller's mode and the two derived from it. From 0x3F1 a line read drops
    // 0x200 and adds 0x6, giving 0x1F7; a key wait drops 0x200 only. From 0 just the needed bits
    // are set: 0x7 and 0x1.
    struct Case {
        std::uint32_t callers;
        std::uint32_t line_read;
        std::uint32_t key_wait;
    } cases[] = {
        {line_mode, line_mode, 0x1F1},
        {0x1F1, 0x1F7, 0x1F1},  // left by a key wait
        {0x3F1, 0x1F7, 0x1F1},  // and with terminal sequences on
        {0x000, 0x007, 0x001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callers);
        keyboard k;
        k.console.mode = c.callers;
        // The key wait between the two lines shows that neither kind of read builds on the mode
        // the other used.
        k.console.reads = {{u"Италия\r\n"}, {u"1 2 3\r\n"}};
        EXPECT_EQ(k.line(), "Италия\n"_cp866);
        EXPECT_EQ(k.console.mode, c.callers);
        const auto key = press('K', u'k');
        k.console.events.assign(key.begin(), key.end());
        EXPECT_EQ(k.io.getch(), 'k');
        EXPECT_EQ(k.console.mode, c.callers);
        EXPECT_EQ(k.line(), "1 2 3\n");
        EXPECT_EQ(k.console.mode, c.callers);
        EXPECT_EQ(k.console.modes_of_cooked_reads, (std::vector{c.line_read, c.line_read}));
        // The press at the key wait, its release before the cooked read.
        EXPECT_EQ(k.console.modes_of_waits, (std::vector{c.key_wait, c.line_read}));
    }
}

// The script is empty from the start. The first wait finds the end, and the keyboard keeps it for
// keys and lines alike: the counts show that the console is asked neither for another key nor for
// a line.
TEST(ConsoleKeys, AFailedInputEndsEveryLaterWait) {
    keyboard k;
    EXPECT_EQ(k.io.getch(), console::end_of_input_key);
    EXPECT_EQ(k.console.mode, line_mode);
    EXPECT_EQ(k.io.getch(), console::end_of_input_key);
    EXPECT_EQ(k.console.key_waits, 1);
    std::string line;
    EXPECT_FALSE(k.keys.read_line(line));
    EXPECT_EQ(k.console.cooked_reads, 0);
}

TEST(ConsoleLines, WhatTheCookedReadsMakeOfLines) {
    using cooked = scripted_console::cooked;
    using status = console_calls::cooked_status;
    struct Case {
        const char* what;
        std::vector<cooked> reads;
        std::vector<std::string> lines;  // then the input has ended
    } cases[] = {
        {"Enter ends a line with CR LF", {{u"Италия\r\n"}, {u"350\r\n"}}, {"Италия\n"_cp866, "350\n"}},
        {"an empty line", {{u"\r\n"}}, {"\n"}},
        {"an emoji is one character", {{u"Рим😀\r\n"}}, {"Рим?\n"_cp866}},
        {"an emoji split between two reads", {{u"Рим\xD83D"}, {u"\xDE00\r\n"}}, {"Рим?\n"_cp866}},
        {"a half without its pair", {{u"a\xDE00" "b\xD83D" "c\r\n"}}, {"a?b?c\n"}},
        {"a character without a CP866 byte", {{u"€\r\n"}}, {"?\n"}},
        {"Ctrl-J: the text after it is the next line", {{u"Рим\n150\r\n"}}, {"Рим\n"_cp866, "150\n"}},
        {"a paste with LF line ends", {{u"Италия\n350\n1 2\n\r\n"}}, {"Италия\n"_cp866, "350\n", "1 2\n", "\n"}},
        {"CR LF split between two reads", {{u"abc\r"}, {u"\n"}}, {"abc\n"}},
        {"a line longer than one read", {{u"abc"}, {u"def\r\n"}}, {"abcdef\n"}},
        {"a CR elsewhere stays", {{u"a\rb\r\n"}}, {"a\rb\n"}},
        {"the interrupted read (Ctrl-C) is not the end", {{u"", status::aborted}, {u"350\r\n"}}, {"350\n"}},
        {"an empty read is the end", {{u""}, {u"350\r\n"}}, {}},
        {"Ctrl-Z Enter ends the input", {{u"\x1a\r\n"}, {u"350\r\n"}}, {}},
        {"Ctrl-Z Enter after a line taken from the same read", {{u"abc\n\x1a\r\n"}, {u"350\r\n"}}, {"abc\n"}},
        {"Ctrl-Z after text is a character", {{u"ab\x1a\r\n"}}, {"ab\x1a\n"}},
        {"so it is after the part of a line that one read gave", {{u"ab"}, {u"\x1a\r\n"}}, {"ab\x1a\n"}},
        {"the input ends inside a line", {{u"abc"}}, {"abc"}},
        {"the input ends after half an emoji", {{u"ab\xD83D"}}, {"ab?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        keyboard k;
        k.console.reads.assign(c.reads.begin(), c.reads.end());
        std::string line;
        for (const std::string& expected : c.lines) {
            EXPECT_TRUE(k.keys.read_line(line));
            EXPECT_EQ(line, expected);
        }
        EXPECT_FALSE(k.keys.read_line(line));
        EXPECT_EQ(line, "");
        EXPECT_EQ(k.io.getch(), console::end_of_input_key);
        EXPECT_FALSE(k.keys.read_line(line));
        EXPECT_EQ(k.console.key_waits, 0);
    }
}

// A console read that fails (its console gone) is no end of the input, which
// would play the rest of the session through: the read error stops the run,
// with the caller's mode back, at a line read and at a key wait alike.
TEST(ConsoleLines, AFailedReadIsAReadError) {
    using cooked = scripted_console::cooked;
    for (const std::uint32_t callers : {line_mode, 0x1F1u}) {
        SCOPED_TRACE(callers);
        {
            keyboard k;
            k.console.mode = callers;
            k.console.reads = {{u"Италия\r\n"}, cooked{.units = u"", .fails = true}};
            EXPECT_EQ(k.line(), "Италия\n"_cp866);
            std::string line;
            try {
                k.keys.read_line(line);
                ADD_FAILURE() << "a failed line read was taken for " << (line.empty() ? "the end" : line);
            } catch (const console::input_error& error) {
                EXPECT_EQ(error.reason, "the handle is invalid");
            }
            EXPECT_EQ(k.console.mode, callers);
        }
        {
            keyboard k;
            k.console.mode = callers;
            k.console.events_fail = true;
            EXPECT_THROW(k.io.getch(), console::input_error) << "a failed key wait was taken for the end";
            EXPECT_EQ(k.console.mode, callers);
        }
    }
}

// A key wait first uses what a cooked read brought beyond the line asked for, since those
// characters are no longer in the console. The single read here serves five lines and five keys,
// in the order they were pasted.
TEST(ConsoleLines, KeysTakeWhatACookedReadHandedOverFirstAsAPipeWould) {
    keyboard k;
    k.console.reads = {{u"Италия\n350\nk1 2 3\n4 5\nkkq\n\r\n"}};  // a pasted session with LF line ends
    std::string line;
    const auto read_line = [&] {
        EXPECT_TRUE(k.keys.read_line(line));
        return line;
    };
    EXPECT_EQ(read_line(), "Италия\n"_cp866);
    EXPECT_EQ(read_line(), "350\n");
    // Takes the k off the start of k1 2 3; the next line is what remains.
    EXPECT_EQ(k.io.getch(), 'k');
    EXPECT_EQ(read_line(), "1 2 3\n");
    EXPECT_EQ(read_line(), "4 5\n");
    EXPECT_EQ(k.io.getch(), 'k');
    EXPECT_EQ(k.io.getch(), 'k');
    EXPECT_EQ(k.io.getch(), 'q');
    EXPECT_EQ(k.io.getch(), 13) << "a line feed taken as a key is Enter, as on a pipe";
    EXPECT_EQ(read_line(), "\n");
    EXPECT_EQ(k.console.cooked_reads, 1);
    EXPECT_EQ(k.console.key_waits, 0);
    const auto next = press('Z', u'z');
    k.console.events.assign(next.begin(), next.end());
    EXPECT_EQ(k.io.getch(), 'z') << "once nothing is ahead, a key wait reads the keyboard";
    EXPECT_EQ(k.console.key_waits, 1);
}

// Both halves must be taken at the key wait. If the second stayed among the events, the cooked
// read would put it before the typed text and the line would start with a stray ?.
TEST(ConsoleLines, AnEmojiAtAKeyWaitLeavesNothingForTheNextLine) {
    keyboard k;
    const auto emoji = press(0, 0xD83D) + press(0, 0xDE00);
    k.console.events.assign(emoji.begin(), emoji.end());
    k.console.reads = {{u"1 2 3 4 5\r\n"}};
    EXPECT_EQ(k.io.getch(), '?');
    std::string line;
    EXPECT_TRUE(k.keys.read_line(line));
    EXPECT_EQ(line, "1 2 3 4 5\n");
}

TEST(ConsoleText, Utf16AsUtf8AndBack) {
    struct Case {
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {u"--encoding=утф8", "--encoding=утф8"},  // a command line
        {u"Рим😀", "Рим😀"},
        {u"€ ║ ё", "€ ║ ё"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(console::utf8_from_utf16(c.utf16), c.utf8);
        EXPECT_EQ(console::utf16_from_utf8(c.utf8), c.utf16);
    }
    // The literals are split because a hex escape would take the b or c after it as a further
    // digit. At the end of a whole text a first half has no more to wait for, so it too becomes
    // U+FFFD.
    EXPECT_EQ(console::utf8_from_utf16(u"a\xDE00" "b\xD83D" "c\xD83D"), "a\uFFFDb\uFFFDc\uFFFD")
        << "a half without its pair is one character";
    EXPECT_EQ(console::utf16_from_utf8("a\xD0" "b\xFF"), u"a\xFFFD" "b\xFFFD");
    std::string pieces;
    console::utf16_to_utf8 text;
    text.append(u"\xD83D", pieces);
    EXPECT_EQ(pieces, "") << "the pair's first half waits for the second";
    // The converter keeps the half from the call before, so a pair split between two reads still
    // makes one character.
    text.append(u"\xDE00", pieces);
    EXPECT_EQ(pieces, "😀");
}

// Each channel gets the program's CP866 texts, and a line that names the
// command line's arguments (UTF-8, as they came), in its own form.
TEST(ConsoleText, EachChannelGetsTheTextsInItsOwnForm) {
    struct written final : console::channel_text::device {
        std::u16string units;
        std::string bytes;
        void write_units(std::u16string_view u) override { units += u; }
        void write_bytes(std::string_view b) override { bytes += b; }
    };
    const std::string program_text = "Массив ║ 7e+00\n"_cp866;
    const std::string mistake = "agent: unexpected argument '日本語 Рим😀' (try 'agent --help')\n";
    struct Case {
        const char* what;
        bool console;
        bool utf8;
        std::u16string units;
        std::string bytes;
    } cases[] = {
        {"the console: characters, whatever its code page", true, false,
         u"Массив ║ 7e+00\nagent: unexpected argument '日本語 Рим😀' (try 'agent --help')\n", ""},
        {"the console, UTF-8 chosen", true, true,
         u"Массив ║ 7e+00\nagent: unexpected argument '日本語 Рим😀' (try 'agent --help')\n", ""},
        {"redirected: CP866, and ? only where it lacks a character", false, false, u"",
         program_text + "agent: unexpected argument '??? Рим?' (try 'agent --help')\n"_cp866},
        {"redirected, UTF-8 chosen: the argument as typed", false, true, u"",
         "Массив ║ 7e+00\n" + mistake},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        written to;
        console::channel_text text(to, c.console, c.utf8);
        text.write(program_text);
        text.write_utf8(mistake);
        EXPECT_EQ(to.units, c.units);
        EXPECT_EQ(to.bytes, c.bytes);
    }
}

// As a report puts them: "cannot write to standard output: " and the text.
TEST(ConsoleText, SystemMessagesInCp866AsAReportGoesOnAfterThem) {
    struct Case {
        std::u16string system_text;
        std::string message;
    } cases[] = {
        {u"Недостаточно места на диске.\r\n", "Недостаточно места на диске"_cp866},
        {u"Der Datenträger ist voll. \r\n", "Der Datentr?ger ist voll"},
        {u"Zugriff verweigert", "Zugriff verweigert"},
        {u"v1.2 \U0001F600.\r\n", "v1.2 ?"},
        {u".\r\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(console::message_in_cp866(c.system_text), c.message);
}

}  // namespace
