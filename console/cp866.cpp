/*
 * Converts text between UTF-8 and CP866, and judges whether a text is UTF-8 at all. The piecewise
 * decoder and the check both walk their input with decode_utf8 and hold a split character's bytes
 * in kept_ until the next call, so pieces must come in order, and the decoder needs finish after
 * the last.
 */
#include "console/cp866.h"

namespace console::cp866 {
namespace {

// Built at compile time, so encoding costs one lookup a byte: 0x80 is U+0410, stored as D0 90.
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
        const decoded d = decode_whole_utf8(utf8);
        out.push_back(byte_for(d));
        utf8.remove_prefix(d.length);
    }
    return out;
}

// The first result of any kind clears at_start_, so a later U+FEFF is not dropped but becomes "?".
char* utf8_decoder::put(const decoded& d, char* out) {
    const bool byte_order_mark = at_start_ && d.status == decoded::character && d.code == 0xFEFF;
    at_start_ = false;
    if (!byte_order_mark) *out++ = byte_for(d);
    return out;
}

std::size_t utf8_decoder::decode(std::string_view piece, char* out) {
    char* const first = out;
    // A character begun in an earlier piece: its bytes come one by one until
    // they make it whole or break it.
    while (kept_size_ != 0 && !piece.empty()) {
        kept_[kept_size_] = piece.front();
        // The kept bytes were a valid beginning, so d.length is never below kept_size_. With E2 82
        // kept, 41 gives malformed with length 2 and stays in the piece; AC gives a character of
        // length 3 and is taken.
        const decoded d = decode_utf8(std::string_view(kept_, kept_size_ + 1));
        if (d.status == decoded::unfinished) {
            ++kept_size_;
            piece.remove_prefix(1);
            continue;
        }
        // Broken, it ends before the new byte, which begins what follows.
        piece.remove_prefix(d.length - kept_size_);
        kept_size_ = 0;
        out = put(d, out);
    }
    while (!piece.empty()) {
        const decoded d = decode_utf8(piece);
        if (d.status == decoded::unfinished) {
            kept_size_ = piece.copy(kept_, piece.size());
            break;
        }
        piece.remove_prefix(d.length);
        out = put(d, out);
    }
    return static_cast<std::size_t>(out - first);
}

std::size_t utf8_decoder::finish(char* out) {
    if (kept_size_ == 0) return 0;
    kept_size_ = 0;
    return static_cast<std::size_t>(put({decoded::malformed, 0, 0}, out) - out);
}

void utf8_text_check::note_mark(std::string_view piece) {
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    // looked_at_ carries over between pieces, so a mark split as EF BB and BF is still found.
    for (std::size_t i = 0; i < piece.size() && looked_at_ < byte_order_mark.size(); ++i, ++looked_at_)
        mark_so_far_ = mark_so_far_ && piece[i] == byte_order_mark[looked_at_];
    marked_ = mark_so_far_ && looked_at_ == byte_order_mark.size();
}

void utf8_text_check::look_at(std::string_view piece) {
    note_mark(piece);
    // A character begun in an earlier piece: its bytes come one by one
    // until they make it whole or break it.
    while (kept_size_ != 0 && !piece.empty()) {
        kept_[kept_size_++] = piece.front();
        piece.remove_prefix(1);
        const decoded d = decode_utf8(std::string_view(kept_, kept_size_));
        if (d.status == decoded::unfinished) continue;
        // Unlike in the decoder, a byte that breaks the character is already consumed: malformed
        // settles the answer, so nothing needs to be decoded from it.
        kept_size_ = 0;
        malformed_ = malformed_ || d.status == decoded::malformed;
    }
    while (!piece.empty() && !settled()) {
        if (static_cast<unsigned char>(piece.front()) < 0x80) {
            piece.remove_prefix(1);
            continue;
        }
        beyond_ascii_ = true;
        const decoded d = decode_utf8(piece);
        if (d.status == decoded::unfinished) {
            kept_size_ = piece.copy(kept_, piece.size());
            return;
        }
        // Plain assignment loses nothing, as the loop runs only while malformed_ is false.
        malformed_ = d.status == decoded::malformed;
        piece.remove_prefix(d.length);
    }
}

void append_utf8(std::string& out, std::string_view cp866) {
    for (const char c : cp866) {
        const utf8_form& form = utf8_of_byte[static_cast<unsigned char>(c)];
        out.append(form.bytes, form.size);
    }
}

}  // namespace console::cp866
