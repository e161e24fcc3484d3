// The raw reads and writes of the process's handles: files, pipes and the
// console's screen.
#include <algorithm>
#include <string>

#include "console/channels.h"
#include "console/cp866.h"
#include "console/windows/system.h"
#include "console/windows/utf16.h"

namespace console {
namespace {

// A redirected standard input (a file or a pipe): one byte stream.
class redirected_input final : public byte_stream_input {
public:
    redirected_input(HANDLE h, bool utf8) : byte_stream_input(utf8), handle_(h) {}

private:
    std::size_t read_bytes(char* buffer, std::size_t size) override {
        DWORD got = 0;
        if (!ReadFile(handle_, buffer, static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20)), &got, nullptr)) {
            const DWORD error = GetLastError();
            // A pipe whose writer has closed it has ended. A standard input
            // that is closed (an invalid handle) or not open for reading is
            // a read error, as on Linux.
            if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
            throw input_error{system_message(error)};
        }
        return got;
    }
    HANDLE handle_;
};

}  // namespace

bool is_console(HANDLE h, DWORD& mode) { return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode); }

bool is_console(HANDLE h) {
    DWORD mode;
    return is_console(h, mode);
}

std::string system_message(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string units;
    if (n) units.assign(text, text + n);
    if (text) LocalFree(text);
    return n ? message_in_cp866(units) : "error " + std::to_string(code);
}

void write_all(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        DWORD written = 0;
        if (!WriteFile(h, bytes.data(), chunk, &written, nullptr)) {
            const DWORD error = GetLastError();
            // A reader that has gone away (a pager that quit) ends the
            // program quietly, as SIGPIPE ends it on Linux. Windows's own
            // pipes say so in two ways; a pipe of Wine's host, in a third.
            if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED)
                end_for_reader_gone();
            throw output_error{system_message(error)};
        }
        bytes.remove_prefix(written);
    }
}

void write_console(HANDLE h, std::u16string_view text) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "the system's characters are UTF-16 units");
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteConsoleW(h, reinterpret_cast<const wchar_t*>(text.data()), static_cast<DWORD>(text.size()), &written,
                           nullptr) ||
            written == 0)
            throw output_error{system_message(GetLastError())};
        text.remove_prefix(written);
    }
}

std::unique_ptr<input_device> open_redirected_input(HANDLE h, bool utf8) {
    return std::make_unique<redirected_input>(h, utf8);
}

// Read from where the input stands, and the file's pointer put back there,
// so that the reads of the run begin where they would have.
bool disk_file_is_utf8(HANDLE h) {
    if (GetFileType(h) != FILE_TYPE_DISK) return false;
    LARGE_INTEGER at{};
    const LARGE_INTEGER none{};
    if (!SetFilePointerEx(h, none, &at, FILE_CURRENT)) return false;
    const bool utf8 = cp866::text_is_utf8([h](char* buffer, std::size_t size) -> std::size_t {
        DWORD got = 0;
        return ReadFile(h, buffer, static_cast<DWORD>(size), &got, nullptr) ? got : 0;
    });
    SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
    return utf8;
}

}  // namespace console
