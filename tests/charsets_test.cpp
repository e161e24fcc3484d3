// The character sets of the channels, as names and as the choice per channel.
#include <gtest/gtest.h>

#include <optional>

#include "console/channels.h"

namespace {

using console::encoding;

// Names are matched whole and without regard to case; utf-8 also goes without its hyphen. The near
// misses, cut short, lengthened or with another separator, must give no encoding at all, which is
// not the same as the automatic one.
TEST(EncodingName, TheNamesInAnyCase) {
    struct Case {
        const char* name;
        std::optional<encoding> named;
    } cases[] = {
        {"auto", encoding::automatic}, {"AUTO", encoding::automatic}, {"cp866", encoding::cp866},
        {"Cp866", encoding::cp866},    {"utf-8", encoding::utf8},     {"UTF-8", encoding::utf8},
        {"utf8", encoding::utf8},      {"uTf8", encoding::utf8},      {"latin1", std::nullopt},
        {"", std::nullopt},            {"utf-", std::nullopt},        {"utf_8", std::nullopt},
        {"cp8666", std::nullopt},      {"automatic", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(console::encoding_named(c.name), c.named) << c.name;
}

// The locale, as `choose_charsets` may ask it.
bool locale_uses_utf8 = false;
// Counts the calls, because a result alone cannot show that the locale was left unread.
int locale_asked = 0;
bool ask_locale() {
    ++locale_asked;
    return locale_uses_utf8;
}

// With the automatic choice a channel is UTF-8 only if it is a terminal and the locale is UTF-8: a
// terminal keyboard and a redirected screen under such a locale give true and false. A named
// encoding holds for both channels and leaves the locale unread.
TEST(ChooseCharsets, EachChannelAndWhetherTheLocaleIsAsked) {
    struct Case {
        encoding chosen;
        bool keyboard_is_terminal;
        bool screen_is_terminal;
        bool locale_utf8;
        bool keyboard_utf8;
        bool screen_utf8;
        bool asks;
    } cases[] = {
        {encoding::automatic, false, false, true, false, false, false},  // no terminal: no locale read
        {encoding::automatic, true, true, true, true, true, true},
        {encoding::automatic, true, false, true, true, false, true},
        {encoding::automatic, false, true, true, false, true, true},
        {encoding::automatic, true, true, false, false, false, true},
        {encoding::cp866, true, true, true, false, false, false},
        {encoding::cp866, false, false, true, false, false, false},
        {encoding::utf8, false, false, false, true, true, false},
        {encoding::utf8, true, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "encoding " << static_cast<int>(c.chosen) << ", terminals "
                                        << c.keyboard_is_terminal << c.screen_is_terminal << ", locale utf-8 "
                                        << c.locale_utf8);
        locale_uses_utf8 = c.locale_utf8;
        // The counter is shared by the cases, so each starts it again from zero.
        locale_asked = 0;
        const console::channel_charsets got =
            console::choose_charsets(c.chosen, c.keyboard_is_terminal, c.screen_is_terminal, ask_locale);
        EXPECT_EQ(got.keyboard_utf8, c.keyboard_utf8);
        EXPECT_EQ(got.screen_utf8, c.screen_utf8);
        // One call serves both channels, even when both are terminals.
        EXPECT_EQ(locale_asked, c.asks ? 1 : 0);
    }
}

}  // namespace
