// What a Windows channel is given of the program's texts. The console shows
// characters whatever its code page, and is given UTF-16; a redirected
// channel carries bytes, CP866 or a chosen UTF-8, as on every platform.
// Plain code over the system's two ways of writing, so that it runs in
// memory on every platform.
#pragma once

#include <string>
#include <string_view>

#include "console/cp866.h"

namespace console {

class channel_text {
public:
    // The system's two ways of writing to a channel.
    class device {
    public:
        virtual ~device() = default;
        virtual void write_units(std::u16string_view units) = 0;  // to the console
        virtual void write_bytes(std::string_view bytes) = 0;     // to a file or a pipe
    };

    channel_text(device& to, bool console, bool utf8) : device_(to), console_(console), encoder_(utf8), utf8_(utf8) {}
    bool console() const { return console_; }

    // A text of the program's own: CP866 bytes.
    void write(std::string_view cp866);
    // A text that came as UTF-8, as the command line's arguments come: as
    // typed on the console and on a UTF-8 channel, its CP866 bytes on any
    // other ("?" for a character the code page lacks, only there).
    void write_utf8(std::string_view text);

private:
    device& device_;
    bool console_;
    cp866::channel_encoder encoder_;
    bool utf8_;
    std::u16string units_;
};

}  // namespace console
