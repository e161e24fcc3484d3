// What the web page's line discipline holds of a paste, as the allocation
// meter counts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "allocation_meter.h"
#include "console/web/line_discipline.h"
#include "text.h"

namespace {

using console::web::line_discipline;
using testing_support::repeated;
namespace allocation_meter = testing_support::allocation_meter;

// A keyboard with a paste on it, handed over as the driver takes it, and a
// screen that counts the lines it shows and keeps none of them.
class pasting_widget final : public console::web::widget {
public:
    explicit pasting_widget(std::string paste) : paste_(std::move(paste)) {}

    bool wait_for_keys(std::string& out, std::size_t most, int timeout_ms, bool) override {
        const std::size_t n = std::min(most, paste_.size() - taken_);
        if (n == 0) {
            if (timeout_ms >= 0) return false;
            throw std::logic_error("a wait for keys that never come");
        }
        out.append(paste_, taken_, n);
        taken_ += n;
        return true;
    }
    void show(std::string_view text) override {
        lines_shown += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    [[noreturn]] void interrupt() override { throw std::logic_error("an interrupt"); }

    std::size_t lines_shown = 0;

private:
    std::string paste_;
    std::size_t taken_ = 0;
};

// Megabytes pasted are read line by line or in key mode, while the driver
// and its port hold only what they did for a few keys: the keys they take
// at a time, the line, the lines handed over, their echo.
TEST(LineDiscipline, AHugePasteIsTypedInLittleMemory) {
    const std::size_t mebibyte = 1 << 20;
    struct Case {
        const char* what;
        std::string line;
        std::size_t lines;
        bool key_mode;
    } cases[] = {
        {"lines of numbers", "1 2 3 4 5\r", 2 * mebibyte / 10, false},
        {"empty lines", "\r", mebibyte, false},
        {"lines of numbers at a key wait", "1 2 3 4 5\r", 2 * mebibyte / 10, true},
    };
    for (const Case& c : cases) {
        pasting_widget widget(repeated(c.lines, c.line));
        line_discipline driver;
        console::web::widget_port port(driver, widget);
        std::string read;
        read.reserve(line_discipline::input_capacity);
        const std::size_t before = allocation_meter::held();
        allocation_meter::start_peak();
        std::size_t lines_read = 0;
        if (c.key_mode) {
            port.set_mode(console::read_mode::key);
            for (; port.read_key_mode(read, 0) == console::terminal_port::outcome::bytes; read.clear())
                lines_read += static_cast<std::size_t>(std::count(read.begin(), read.end(), '\r'));
        } else {
            std::string expected = c.line;
            expected.back() = '\n';
            for (std::size_t i = 0; i < c.lines; ++i, read.clear())
                lines_read += port.read_line_mode(read) && read == expected;
        }
        const std::size_t most = allocation_meter::peak() - before;
        EXPECT_EQ(lines_read, c.lines) << c.what;
        EXPECT_EQ(widget.lines_shown, c.key_mode ? 0 : c.lines) << c.what << ": echoed";
        EXPECT_LE(most, 16 * line_discipline::input_capacity) << c.what;
        EXPECT_GE(most, line_discipline::input_capacity) << c.what << ": the meter sees the keys taken";
    }
}

}  // namespace
