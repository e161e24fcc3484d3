// The terminal layer in a web browser: the program runs as WebAssembly on a
// page whose terminal widget is its keyboard and screen (web/page.js). The
// widget has no terminal driver beneath it, so the echo, the line editing
// and the key mode are its line discipline's. A wait for keys suspends the
// program (Asyncify) and hands the browser back to the page until they come.
#include <emscripten.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "console/keys.h"
#include "console/platform_channels.h"
#include "console/channels.h"
#include "console/web/line_discipline.h"

// What the page offers the program, as the module's `page` (web/page.js).
// The widget keeps what it is given, so the shown bytes are copied out of
// the program's memory.
EM_ASYNC_JS(int, page_wait_for_keys, (int timeout_ms, int key_wait), {
    return await Module["page"].waitForKeys(timeout_ms, key_wait !== 0);
});
EM_JS(int, page_take_keys, (char* buffer, int size), {
    const keys = Module["page"].takeKeys(size);
    HEAPU8.set(keys, buffer);
    return keys.length;
});
EM_JS(void, page_show, (const char* text, int size), {
    Module["page"].show(HEAPU8.slice(text, text + size));
});

namespace console {
namespace {

// The status with which a shell reports an interrupt (128 + SIGINT).
constexpr int interrupted_status = 130;

class page_widget final : public web::widget {
public:
    bool wait_for_keys(std::string& out, std::size_t most, int timeout_ms, bool key_wait) override {
        // Nothing can arrive while the program runs: what has arrived is
        // there already, and a wait is only for when nothing has.
        if (take_keys(out, most)) return true;
        if (timeout_ms == 0 || page_wait_for_keys(timeout_ms, key_wait) == 0) return false;
        return take_keys(out, most);
    }
    void show(std::string_view text) override { page_show(text.data(), static_cast<int>(text.size())); }
    [[noreturn]] void interrupt() override { emscripten_force_exit(interrupted_status); }

private:
    static bool take_keys(std::string& out, std::size_t most) {
        char buffer[4096];
        std::size_t taken = 0;
        for (int n; taken < most && (n = page_take_keys(buffer, static_cast<int>(std::min(most - taken, sizeof buffer)))) > 0;) {
            out.append(buffer, static_cast<std::size_t>(n));
            taken += static_cast<std::size_t>(n);
        }
        return taken > 0;
    }
};

}  // namespace

// The widget is the keyboard and the screen, and it shows UTF-8: CP866
// bytes go to it only when asked for.
class page_channels final : public platform_channels {
public:
    page_channels() : platform_channels(true, true) {}

    output_device& open_screen(bool utf8) override { return screen_.emplace(driver_, widget_, utf8); }
    // The error channel shares the screen, as on a terminal.
    output_device& open_errors(bool) override { return *screen_; }
    terminal_port& open_terminal_port() override { return port_; }
    // Never asked: the widget is the keyboard.
    input_device& open_redirected_keyboard(bool) override { std::abort(); }
    // The widget shows and types characters.
    bool terminal_is_utf8() override { return true; }

private:
    web::line_discipline driver_;
    page_widget widget_;
    web::widget_port port_{driver_, widget_};
    std::optional<web::widget_screen> screen_;
};

std::unique_ptr<platform_channels> open_platform_channels() { return std::make_unique<page_channels>(); }

// Standard error as the runtime gives it: the page starts the program
// without arguments.
void report_command_line_mistake(std::string_view line, encoding) {
    std::fwrite(line.data(), 1, line.size(), stderr);
}

bool write_answer(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
    const std::string message = output_error_message({std::strerror(errno)});
    std::fwrite(message.data(), 1, message.size(), stderr);
    return false;
}

}  // namespace console
