#include "console/posix/charset_probe.h"

namespace console {
namespace {

// A number of the report: its digits from `i`, at most as many as a row or
// a column has. The index past them, or `i` when there are none.
std::size_t number_at(std::string_view bytes, std::size_t i, int& value) {
    constexpr std::size_t most_digits = 5;
    const std::size_t first = i;
    value = 0;
    for (; i < bytes.size() && i - first < most_digits && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
        value = value * 10 + (bytes[i] - '0');
    return i;
}

// The report that begins at `at`, if one does.
cursor_report report_at(std::string_view bytes, std::size_t at) {
    const cursor_report unfinished{cursor_report::unfinished};
    const cursor_report none{cursor_report::none};
    std::size_t i = at + 1;
    if (i == bytes.size()) return unfinished;
    if (bytes[i++] != '[') return none;
    int row = 0, column = 0;
    for (const char separator : {';', 'R'}) {
        const std::size_t past = number_at(bytes, i, separator == ';' ? row : column);
        if (past == bytes.size()) return unfinished;
        if (past == i || bytes[past] != separator) return none;
        i = past + 1;
    }
    return {cursor_report::found, at, i - at, column};
}

}  // namespace

cursor_report find_cursor_report(std::string_view bytes) {
    for (std::size_t at = bytes.find('\x1B'); at != std::string_view::npos; at = bytes.find('\x1B', at + 1)) {
        const cursor_report report = report_at(bytes, at);
        if (report.status != cursor_report::none) return report;
    }
    return {cursor_report::none};
}

std::optional<bool> utf8_by_column(int column) {
    if (column == 2) return true;
    if (column == 3) return false;
    return std::nullopt;
}

}  // namespace console
