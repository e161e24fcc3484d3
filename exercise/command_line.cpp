/*
 * Turns the program's arguments into one result: run the exercise, show the help, show the
 * version, or report a mistake. It makes a single pass from left to right, matching each long
 * option against a small constant table, and returns at the first answer or wrong option. The
 * encoding chosen so far travels in the result, so a later mistake carries it too. An operand is
 * only remembered during the pass and becomes a mistake after it. The help and version texts are
 * built here as strings; nothing is printed.
 */
#include "exercise/command_line.h"

#include <optional>
#include <vector>

#if !defined(AGENT_VERSION) || !defined(AGENT_COPYRIGHT)
#error "the build defines AGENT_VERSION and AGENT_COPYRIGHT"
#endif

namespace agent {
namespace {

using request = command_line::request;

struct long_option {
    std::string_view name;
    bool takes_value;
    request answer;  // what the option asks for, when it takes no value
};

// The names begin with different letters, so a single letter is enough today: `--v` is
// `--version`. A new entry that shares a start with an old one makes that start ambiguous. The
// order here is the order in which an ambiguity message lists the names.
constexpr long_option long_options[] = {
    {"encoding", true, request::run},
    {"help", false, request::help},
    {"version", false, request::version},
};

std::string quoted(std::string_view text) {
    std::string out = "'";
    out.append(text).push_back('\'');
    return out;
}

std::string written(const long_option& option) { return std::string("--").append(option.name); }

// The line read so far keeps its charset: the mistake is written in it.
command_line mistake(command_line line, const std::string& what) {
    line.what = request::mistake;
    line.mistake = "agent: " + what + " (try 'agent --help')";
    return line;
}

// The options that `name` may mean: the one it names exactly, or else every
// one whose name it begins.
std::vector<const long_option*> options_meant_by(std::string_view name) {
    std::vector<const long_option*> meant;
    for (const long_option& option : long_options) {
        // An exact name drops the longer ones gathered so far; otherwise an option whose name
        // begins another's could not be reached. The pointers stay valid after the return because
        // the table is static.
        if (option.name == name) return {&option};
        if (option.name.starts_with(name)) meant.push_back(&option);
    }
    return meant;
}

command_line ambiguous(const command_line& line, std::string_view argument,
                       const std::vector<const long_option*>& meant) {
    std::string names;
    for (std::size_t i = 0; i < meant.size(); ++i) {
        // Three names come out as "a, b or c": the last is joined with " or ", those between with
        // a comma. `--=x` has an empty name, which begins every entry, so it lists all three.
        if (i != 0) names += i + 1 == meant.size() ? " or " : ", ";
        names += quoted(written(*meant[i]));
    }
    return mistake(line, "option " + quoted(argument) + " is ambiguous: it may be " + names);
}

// A lone "-" is an operand. "--" passes as an option here, and the caller handles it before
// looking up names.
bool is_option(std::string_view argument) { return argument.size() >= 2 && argument[0] == '-'; }

bool asks_for_usage(std::string_view argument, conventions style) {
    return style == conventions::windows && (argument == "/?" || argument == "-?");
}

}  // namespace

command_line read_command_line(int argc, const char* const* argv, conventions style) {
    command_line line;
    std::optional<std::string_view> first_operand;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // This comes before the option test: "/?" would otherwise be an operand, and "-?" an
        // unknown option.
        if (!options_ended && asks_for_usage(argument, style)) {
            line.what = request::help;
            return line;
        }
        if (options_ended || !is_option(argument)) {
            // Held back rather than reported, so that `x --help` still answers with the help. Only
            // the first operand is named in the message.
            if (!first_operand) first_operand = argument;
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        if (!argument.starts_with("--")) return mistake(line, "unknown option " + quoted(argument));
        const std::string_view body = argument.substr(2);
        const std::size_t equals = body.find('=');
        // Without "=", `equals` is npos and the whole body is the name. `--enc=utf-8` looks up
        // "enc".
        const std::vector<const long_option*> meant = options_meant_by(body.substr(0, equals));
        if (meant.empty()) return mistake(line, "unknown option " + quoted(argument));
        if (meant.size() > 1) return ambiguous(line, argument, meant);
        const long_option& option = *meant.front();
        // Messages below give the full name even when the option was cut short: `--h=1` is
        // reported as '--help'.
        const std::string full_name = written(option);
        if (!option.takes_value) {
            if (equals != std::string_view::npos)
                return mistake(line, "option " + quoted(full_name) + " takes no value");
            line.what = option.answer;
            return line;
        }
        std::string_view value;
        if (equals != std::string_view::npos) {
            // `--encoding=` gives an empty value here and does not take the next argument.
            value = body.substr(equals + 1);
        } else if (i + 1 < argc) {
            // The next argument is taken whatever it looks like, so in `--encoding --help` the
            // value is "--help". Advancing `i` keeps the loop from reading it again as an option.
            value = argv[++i];
        } else {
            return mistake(line, "a value is missing after " + quoted(full_name));
        }
        const std::optional<console::encoding> chosen = console::encoding_named(value);
        if (!chosen) return mistake(line, "unknown encoding " + quoted(value));
        // A repeated option replaces the earlier choice.
        line.charset = *chosen;
    }
    if (first_operand) return mistake(line, "unexpected argument " + quoted(*first_operand));
    return line;
}

std::string usage(conventions style) {
    const bool windows = style == conventions::windows;
    // Starting from a std::string makes each + a string concatenation; the conditionals need their
    // parentheses because + binds tighter than ?:.
    return std::string("Usage: agent [--encoding=auto|cp866|utf-8]\n") +
           (windows ? "       agent --help | /? | --version\n" : "       agent --help | --version\n") +
           "\n"
           "A console exercise in Russian for an 80-column screen: a tour dialogue, an\n"
           "8 x 5 array of reals with its sum and a framed table, and a search of every\n"
           "second row. It reads typed lines and single keys; a key wait shows no prompt,\n"
           "and any key goes on. Ctrl-C ends it at any point.\n"
           "\n"
           "Options:\n" +
           (windows ? "  --encoding=auto    the console in Unicode, and an input file that is UTF-8\n"
                      "                     read as UTF-8; code page 866 on every other channel\n"
                      "                     (the default)\n"
                    : "  --encoding=auto    UTF-8 on a terminal that uses it (its locale says so; or\n"
                      "                     where none does, stty iutf8, or else the terminal's\n"
                      "                     answer) and from an input file that is UTF-8; code\n"
                      "                     page 866 on every other channel (the default)\n") +
           "  --encoding=cp866   code page 866 on every channel\n"
           "  --encoding=utf-8   UTF-8 on every channel: terminal, pipe or file\n" +
           (windows ? "  --help, /?         show this help and exit\n" : "  --help             show this help and exit\n") +
           "  --version          show the version and the licence and exit\n"
           "\n"
           "An option may be cut short while it stays unique (--enc=utf-8, --h).\n"
           "\n"
           "Exit status:\n"
           "  0-255  the code of the last key read: 113 for q, 13 for Enter, 0 for a key\n"
           "         without a single character, 4 once the input has ended\n"
           "  1      standard input could not be read, or standard output written\n"
           "  2      a wrong option or argument\n"
           "  3      a floating-point overflow: the sum left the single-precision range,\n"
           "         or a number had more digits than the extended format holds\n" +
           (windows ? "  141    the reader of the output went away (a pager that quit)\n" : "") +
           "\n" +
           (windows ? "The manual: README.txt beside agent.exe, and the project's README.md\n"
                    : "The manual: man agent\n");
}

std::string version_text() {
    // The literals join at compile time, so both macros must expand to string literals.
    return "agent " AGENT_VERSION "\n" AGENT_COPYRIGHT "\n"
           "License: MIT (Expat): free to use, copy, change and share, without warranty.\n";
}

}  // namespace agent
