/*
 * Writes failure messages to the error channel and works out which character set a locale name
 * asks for.
 */
#include "console/terminal.h"

#include <string>

namespace console {

void terminal::write_error(std::string_view text) {
    try {
        errors_->write(text);
    } catch (const output_error&) {
        // Nowhere left to report it.
    }
}

void terminal::report_overflow() {
    write_error("Floating point error: Overflow.\nAbnormal program termination\n");
}

void terminal::report_output_error(const output_error& error) {
    write_error("agent: cannot write to standard output: " + error.reason + "\n");
}

named_charset charset_named_in(std::string_view locale_name) {
    const std::size_t dot = locale_name.find('.');
    if (dot == std::string_view::npos) return named_charset::none;
    std::string_view charset = locale_name.substr(dot + 1);
    // Drops a modifier: "en_US.UTF-8@euro" leaves "UTF-8". Without an '@', find gives npos and the
    // whole text stays.
    charset = charset.substr(0, charset.find('@'));
    if (charset.empty()) return named_charset::none;
    std::string lower;
    // Folds ASCII letters by hand, so the result does not depend on the current locale.
    for (const char c : charset) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return lower == "utf-8" || lower == "utf8" ? named_charset::utf8 : named_charset::other;
}

}  // namespace console
