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

// True when `bytes` is a lead byte and fewer continuation bytes than its
// character has: the rest may still come.
bool unfinished_character(std::string_view bytes) {
    const decoded d = decode_utf8(bytes);
    return d.code == malformed && d.length == bytes.size() &&
           bytes.size() < utf8_length(static_cast<unsigned char>(bytes[0]));
}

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

std::size_t utf8_decoder::decode(std::string_view piece, char* out) {
    std::string joined;
    if (kept_size_ != 0) {
        joined.assign(kept_, kept_size_);
        joined.append(piece);
        piece = joined;
        kept_size_ = 0;
    }
    char* const first = out;
    while (!piece.empty()) {
        if (piece.size() <= longest_kept && unfinished_character(piece)) {
            piece.copy(kept_, piece.size());
            kept_size_ = piece.size();
            break;
        }
        const decoded d = decode_utf8(piece);
        piece.remove_prefix(d.length);
        const bool byte_order_mark = at_start_ && d.code == 0xFEFF;
        at_start_ = false;
        if (!byte_order_mark) *out++ = byte_for(d.code);
    }
    return static_cast<std::size_t>(out - first);
}

std::size_t utf8_decoder::finish(char* out) {
    if (kept_size_ == 0) return 0;
    kept_size_ = 0;
    *out = '?';
    return 1;
}

void append_utf8(std::string& out, std::string_view cp866) {
    for (const char c : cp866) {
        const utf8_form& form = utf8_of_byte[static_cast<unsigned char>(c)];
        out.append(form.bytes, form.size);
    }
}

}  // namespace console::cp866
