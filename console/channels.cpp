/*
 * Chooses the character set of each standard channel, opens the channels through the platform's
 * layer, and words the reports for the error channel. The order in the constructor matters: the
 * platform is opened first, choose_charsets settles the sets by asking it, and only then are the
 * screen, the errors and the keyboard opened with the answers. A terminal keyboard is wrapped in
 * terminal_keys, while a redirected one is used as the platform gives it.
 */
#include "console/channels.h"

#include <string>

#include "console/platform_channels.h"

namespace console {
namespace {

// Folds A to Z alone, whatever the locale; the sizes are compared first, so b[i] stays in range.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace

void report(output_device& errors, std::string_view text) {
    try {
        errors.write(text);
    } catch (const output_error&) {
        // Nowhere left to report it.
    }
}

channels::channels(encoding chosen) : platform_(open_platform_channels()) {
    const channel_charsets charsets =
        choose_charsets(chosen, platform_->keyboard_is_terminal, platform_->screen_is_terminal,
                        {[this] { return platform_->terminal_is_utf8(); },
                         [this] { return platform_->redirected_input_is_utf8(); }});
    screen_ = &platform_->open_screen(charsets.screen_utf8);
    // The automatic choice is the screen's and the keyboard's: the error
    // channel carries UTF-8 only when it is chosen.
    errors_ = &platform_->open_errors(chosen == encoding::utf8);
    if (!platform_->keyboard_is_terminal) {
        keyboard_ = &platform_->open_redirected_keyboard(charsets.keyboard_utf8);
        return;
    }
    terminal_port& port = platform_->open_terminal_port();
    terminal_keyboard_ = std::make_unique<terminal_keys>(port, platform_->port_types_utf8(charsets.keyboard_utf8));
    keyboard_ = terminal_keyboard_.get();
}
// Defined here, where platform_channels is a complete type, as unique_ptr needs to delete it.
// Members go in reverse order, so the terminal keyboard is gone before the platform whose port it
// uses.
channels::~channels() = default;

void channels::report_overflow() {
    report(*errors_, "Floating point error: Overflow.\nAbnormal program termination\n");
}

std::string output_error_message(const output_error& error) {
    return "agent: cannot write to standard output: " + error.reason + "\n";
}

std::string input_error_message(const input_error& error) {
    return "agent: cannot read standard input: " + error.reason + "\n";
}

void channels::report_output_error(const output_error& error) { report(*errors_, output_error_message(error)); }
void channels::report_input_error(const input_error& error) { report(*errors_, input_error_message(error)); }

channel_charsets choose_charsets(encoding chosen, bool keyboard_is_terminal, bool screen_is_terminal,
                                 const charset_questions& ask) {
    if (chosen != encoding::automatic) return {chosen == encoding::utf8, chosen == encoding::utf8};
    const bool terminal_utf8 = (keyboard_is_terminal || screen_is_terminal) && ask.terminal_uses_utf8();
    // One answer serves both channels, but each takes it only when it is itself a terminal: a
    // UTF-8 terminal keyboard with a redirected screen gives {true, false}.
    return {keyboard_is_terminal ? terminal_utf8 : ask.redirected_input_is_utf8(), screen_is_terminal && terminal_utf8};
}

std::optional<encoding> encoding_named(std::string_view name) {
    if (same_ignoring_case(name, "auto")) return encoding::automatic;
    if (same_ignoring_case(name, "cp866")) return encoding::cp866;
    if (same_ignoring_case(name, "utf-8") || same_ignoring_case(name, "utf8")) return encoding::utf8;
    return std::nullopt;
}

}  // namespace console
