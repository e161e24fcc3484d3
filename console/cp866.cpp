#include "console/cp866.h"

namespace console::cp866 {
namespace {

struct utf8_form {
    char bytes[3];
    unsigned char size;
};

constexpr utf8_form encode_utf8(char32_t c) {
    if (c < 0x80) return {{static_cast<char>(c)}, 1};
    if (c < 0x800)
        return {{static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))}, 2};
    return {{static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
             static_cast<char>(0x80 | (c & 0x3F))},
            3};
}

constexpr auto utf8_of_byte = [] {
    std::array<utf8_form, 256> table{};
    for (unsigned b = 0; b < 256; ++b) table[b] = encode_utf8(to_unicode(static_cast<unsigned char>(b)));
    return table;
}();

}  // namespace

std::string from_utf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const decoded d = decode_utf8(utf8);
        out.push_back(byte_for(d.code));  // a malformed sequence has no byte either
        utf8.remove_prefix(d.length);
    }
    return out;
}

void append_utf8(std::string& out, std::string_view cp866) {
    for (const char c : cp866) {
        const utf8_form& form = utf8_of_byte[static_cast<unsigned char>(c)];
        out.append(form.bytes, form.size);
    }
}

}  // namespace console::cp866
