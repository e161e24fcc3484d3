// The web page's line discipline (console/web/line_discipline.h) against a
// real terminal's: the same sessions, key by key, through the whole exercise
// on the in-memory driver and through the real program on a
// pseudo-terminal, must show the same screen at every key wait and at the
// end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/web/line_discipline.h"
#include "exercise/agent.h"
#include "pty_player.h"
#include "run_agent.h"
#include "screen_model.h"
#include "text.h"

namespace {

using testing_support::keys_typing;
using testing_support::played_session;
using testing_support::repeated;

using key_list = std::vector<std::string>;

struct interrupted {};
struct out_of_keys {};

// A person at the widget's keyboard: the next key comes only when the
// program waits with no time limit.
class scripted_widget final : public console::web::widget {
public:
    scripted_widget(const std::vector<std::string>& keys, played_session& played) : keys_(keys), played_(played) {}

    bool wait_for_keys(std::string& out, std::size_t most, int timeout_ms, bool key_wait) override {
        // The rest of a key that did not fit has come already.
        if (typed_ == 0) {
            if (timeout_ms >= 0) return false;
            if (next_ == keys_.size()) throw out_of_keys{};
            if (key_wait) played_.key_wait_screens.push_back(screen_.text());
        }
        const std::string& key = keys_[next_];
        const std::size_t n = std::min(most, key.size() - typed_);
        out.append(key, typed_, n);
        typed_ += n;
        if (typed_ == key.size()) {
            ++next_;
            typed_ = 0;
        }
        return true;
    }
    void show(std::string_view text) override { screen_.feed(std::string(text)); }
    [[noreturn]] void interrupt() override { throw interrupted{}; }
    std::string screen() const { return screen_.text(); }

private:
    const std::vector<std::string>& keys_;
    std::size_t next_ = 0;
    std::size_t typed_ = 0;  // of the next key
    played_session& played_;
    testing_support::screen_model screen_;
};

played_session play_on_line_discipline(const std::vector<std::string>& keys) {
    played_session played;
    scripted_widget widget(keys, played);
    console::web::line_discipline driver;
    console::web::widget_port port(driver, widget);
    console::terminal_keys keyboard(port, true);
    console::web::widget_screen screen(driver, widget, true);
    console::session io(keyboard, screen);
    try {
        played.status = agent::run(io);
        io.cout.flush();
    } catch (const interrupted&) {
        played.status = 128 + 2;  // as a shell reports SIGINT
    } catch (const out_of_keys&) {
        return played;
    }
    played.final_screen = widget.screen();
    return played;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> typical_keys() {
    return keys_typing(testing_support::read_file(SESSIONS_DIR "/typical.in"));
}

// The typical session after its first lines: the country, the price and
// then the rows of the array.
std::vector<std::string> typical_after(int lines) {
    const std::vector<std::string> all = typical_keys();
    std::size_t i = 0;
    for (int enters = 0; enters < lines; ++i) enters += all[i] == "\r";
    return {all.begin() + static_cast<std::ptrdiff_t>(i), all.end()};
}
std::vector<std::string> after_the_price() { return typical_after(2); }

std::string matrix_lines() {
    std::string lines;
    for (int i = 1; i <= 40; ++i) lines += std::to_string(i) + (i % 5 == 0 ? "\n" : " ");
    return lines;
}

const std::string backspace = "\x7f", ctrl_u = "\x15", ctrl_w = "\x17", ctrl_c = "\x03", ctrl_d = "\x04";
const std::string arrow_up = "\x1b[A", escape = "\x1b", f5 = "\x1b[15~";

struct session_case {
    const char* what;
    std::vector<std::string> keys;
    int status;
};

std::vector<session_case> sessions() {
    std::string pasted;
    for (const std::string& key : typical_keys()) pasted += key;
    return {
        {"the typical session", typical_keys(), 'q'},
        {"the typical session pasted whole", {pasted}, 'q'},
        {"Backspace, Ctrl-U and Ctrl-W in the lines",
         keys_typing("Франция") + key_list{ctrl_u} + keys_typing("Итакк") + key_list{backspace, backspace} +
             keys_typing("лия, бы") + key_list{ctrl_w, ctrl_w, backspace} + keys_typing("\n35") +
             key_list{backspace} + keys_typing("50\n") + after_the_price(),
         'q'},
        {"a tab taken back, a control character shown and taken back",
         keys_typing("Ит\t") + key_list{backspace, "\x01", backspace} + keys_typing("алия\n350\n") +
             after_the_price(),
         'q'},
        {"Ctrl-D hands over part of a line", keys_typing("Ита") + key_list{ctrl_d} + typical_keys(), 'q'},
        // The terminal keeps the end of input as a NUL, which the key wait
        // reads: key 0, and the run goes on.
        {"Ctrl-D typed ahead of a key wait", key_list{"Рим\r350\r" + ctrl_d} + keys_typing(matrix_lines() + "kk") +
             key_list{"q"},
         'q'},
        // A NUL left in the terminal after a key wait's key, a Ctrl-D's or
        // a Ctrl-Space, ends the piece that the next line read takes, which
        // the terminal hands over without it (alone, as the end of input):
        // the program still gets it, as on the page.
        {"two Ctrl-Ds typed ahead of a key wait",
         key_list{"Рим\r350\r" + ctrl_d + ctrl_d, "\r"} + keys_typing("kk") + key_list{"q"}, 'q'},
        {"keys typed with the key at a key wait, a Ctrl-Space last",
         keys_typing("Италия\n350\n") + key_list{std::string("k1 2 3 4 5\0", 11), "\r"} + keys_typing("kk") +
             key_list{"q"},
         'q'},
        {"arrows and a function key at key waits, an arrow in the country",
         key_list{arrow_up} + keys_typing("\n350\n") + key_list{arrow_up} + keys_typing(matrix_lines()) +
             key_list{f5, "k", arrow_up},
         0},
        {"Esc alone at the last key wait",
         keys_typing("Италия\n350\nk" + matrix_lines() + "kk") + key_list{escape}, 27},
        {"keys typed with the key at a key wait come with it",
         keys_typing("Италия\n350\n") + key_list{"k1 2 3 4 5\r6 7"} + keys_typing(" 8 9 10\n") +
             typical_after(4),
         'q'},
        // Far more than the driver holds: the rest is typed as the program
        // reads, here the empty lines that the array's first number skips.
        {"1 MiB of empty lines pasted with the first key",
         keys_typing("Италия\n350\n") + key_list{std::string("k").append(repeated(1 << 20, "\r"))} +
             keys_typing(matrix_lines() + "kkq"),
         'q'},
        {"1 MiB of empty lines pasted at the country", key_list{repeated(1 << 20, "\r")} + keys_typing("350\n") + after_the_price(), 'q'},
        {"Ctrl-C at a key wait", keys_typing("Италия\n350\n") + key_list{ctrl_c}, 130},
        {"Ctrl-C in a line", keys_typing("Ита") + key_list{ctrl_c}, 130},
    };
}

TEST(LineDisciplineSession, ShowsTheScreensOfARealTerminal) {
    for (const session_case& session : sessions()) {
        const played_session real = testing_support::play_on_pty(session.keys, AGENT_PATH);
        const played_session emulated = play_on_line_discipline(session.keys);
        EXPECT_EQ(real.status, session.status) << session.what;
        EXPECT_EQ(emulated.status, session.status) << session.what;
        EXPECT_EQ(emulated.key_wait_screens, real.key_wait_screens) << session.what;
        EXPECT_EQ(emulated.final_screen, real.final_screen) << session.what;
        EXPECT_FALSE(real.final_screen.empty()) << session.what;
    }
}

}  // namespace
