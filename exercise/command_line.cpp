#include "exercise/command_line.h"

#include <cctype>
#include <optional>

#ifndef AGENT_VERSION
#error "the build defines AGENT_VERSION"
#endif

namespace agent {
namespace {

constexpr std::string_view encoding_option = "--encoding";

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::optional<console::encoding> encoding_named(std::string_view name) {
    if (same_ignoring_case(name, "auto")) return console::encoding::automatic;
    if (same_ignoring_case(name, "cp866")) return console::encoding::cp866;
    if (same_ignoring_case(name, "utf-8") || same_ignoring_case(name, "utf8")) return console::encoding::utf8;
    return std::nullopt;
}

command_line mistake(std::string_view what, std::string_view argument) {
    command_line line;
    line.what = command_line::request::mistake;
    line.mistake = "agent: ";
    line.mistake.append(what).append(" '").append(argument).append("' (try 'agent --help')");
    return line;
}

}  // namespace

command_line read_command_line(int argc, const char* const* argv) {
    command_line line;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (options_ended || argument.size() < 2 || argument[0] != '-') return mistake("unexpected argument", argument);
        if (argument == "--") {
            options_ended = true;
        } else if (argument == "--help") {
            line.what = command_line::request::help;
            return line;
        } else if (argument == "--version") {
            line.what = command_line::request::version;
            return line;
        } else if (argument == encoding_option || argument.starts_with("--encoding=")) {
            std::string_view name;
            if (argument.size() > encoding_option.size()) {
                name = argument.substr(encoding_option.size() + 1);
            } else if (i + 1 < argc) {
                name = argv[++i];
            } else {
                return mistake("a value is missing after", argument);
            }
            const std::optional<console::encoding> chosen = encoding_named(name);
            if (!chosen) return mistake("unknown encoding", name);
            line.charset = *chosen;
        } else {
            return mistake("unknown option", argument);
        }
    }
    return line;
}

std::string_view usage() {
    return "Usage: agent [--encoding=auto|cp866|utf-8]\n"
           "       agent --help | --version\n"
           "\n"
           "A console exercise in Russian for an 80-column screen: a tour dialogue, an\n"
           "8 x 5 array of reals with its sum and a framed table, and a search of every\n"
           "second row. It reads typed lines and single keys; a key wait shows no prompt,\n"
           "and any key goes on. Ctrl-C ends it at any point.\n"
           "\n"
           "Options:\n"
           "  --encoding=auto    UTF-8 on a terminal whose locale uses it, code page 866\n"
           "                     on every other channel (the default)\n"
           "  --encoding=cp866   code page 866 on every channel\n"
           "  --encoding=utf-8   UTF-8 on every channel: terminal, pipe or file\n"
           "  --help             show this help and exit\n"
           "  --version          show the version and exit\n"
           "\n"
           "Exit status:\n"
           "  0-255  the code of the last key read: 113 for q, 13 for Enter, 0 for a key\n"
           "         without a single character, 4 once the input has ended\n"
           "  1      standard output could not be written\n"
           "  2      a wrong option or argument\n"
           "  3      a floating-point overflow: the sum left the single-precision range,\n"
           "         or a number had more digits than the extended format holds\n"
           "\n"
           "The manual: man agent\n";
}

std::string version_line() { return "agent " AGENT_VERSION "\n"; }

}  // namespace agent
