// Code page 866: the byte encoding of every text the program holds.
//
// The source is UTF-8; the program's texts are CP866 bytes. The literal
// operators below convert at compile time, so `"Массив"_cp866` is a pointer to
// the six CP866 bytes and a terminator, and a character without a CP866 byte
// is a compile error rather than a wrong byte on screen.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace console::cp866 {

// Characters of bytes 128 to 255, in byte order. Bytes 0 to 127 are ASCII.
inline constexpr std::u32string_view upper_half =
    U"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмноп"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"рстуфхцчшщъыьэюяЁёЄєЇїЎў°∙·√№¤■\u00A0";
static_assert(upper_half.size() == 128);

constexpr char32_t to_unicode(unsigned char byte) {
    return byte < 128 ? char32_t{byte} : upper_half[byte - 128];
}

// The CP866 byte of a character, or -1 when the code page has none.
constexpr int from_unicode(char32_t c) {
    if (c < 128) return static_cast<int>(c);
    for (std::size_t i = 0; i < upper_half.size(); ++i)
        if (upper_half[i] == c) return static_cast<int>(128 + i);
    return -1;
}

// The byte that stands for a character: its own, or "?" where the code page
// has none.
constexpr char byte_for(char32_t c) {
    const int byte = from_unicode(c);
    return byte < 0 ? '?' : static_cast<char>(byte);
}

// What the bytes at the front of a UTF-8 text make.
struct decoded {
    enum status_t {
        character,  // `code`, taking `length` bytes
        malformed,  // `length` bytes that are no character: one "?"
        unfinished  // all the bytes are the start of a character: the rest may still come
    } status;
    char32_t code = 0;
    std::size_t length = 0;
};

// The bytes a well-formed character may have: its length, and the range of
// its second byte, narrowed where a wider one would make an overlong form, a
// surrogate or a code above U+10FFFF. Every later byte is 80 to BF.
struct utf8_lead {
    std::size_t length;  // 0 for a byte that begins no character
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
};

constexpr utf8_lead utf8_lead_of(unsigned char lead) {
    if (lead < 0x80) return {1};
    if (lead < 0xC2) return {0};  // a continuation byte, or an overlong form's lead
    if (lead < 0xE0) return {2};
    if (lead == 0xE0) return {3, 0xA0};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead < 0xF0) return {3};
    if (lead == 0xF0) return {4, 0x90};
    if (lead < 0xF4) return {4};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {0};
}

// Decodes the front of `bytes` (not empty) by maximal subparts: a sequence
// that breaks off takes only the bytes that could still have begun a
// character, and the byte that broke it begins the next one. So each broken
// character counts once, and a byte that begins none counts alone.
constexpr decoded decode_utf8(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const utf8_lead lead = utf8_lead_of(byte(0));
    if (lead.length == 0) return {decoded::malformed, 0, 1};
    constexpr unsigned char lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t code = byte(0) & lead_bits[lead.length];
    for (std::size_t i = 1; i < lead.length; ++i) {
        if (i == bytes.size()) return {decoded::unfinished, 0, i};
        const unsigned char low = i == 1 ? lead.second_low : 0x80;
        const unsigned char high = i == 1 ? lead.second_high : 0xBF;
        if (byte(i) < low || byte(i) > high) return {decoded::malformed, 0, i};
        code = code << 6 | (byte(i) & 0x3F);
    }
    return {decoded::character, code, lead.length};
}

// The same for a text that is whole: an unfinished character is malformed.
constexpr decoded decode_whole_utf8(std::string_view bytes) {
    const decoded d = decode_utf8(bytes);
    return d.status == decoded::unfinished ? decoded{decoded::malformed, 0, d.length} : d;
}

// The byte that stands for what was decoded (not unfinished): "?" for a
// malformed sequence, as for a character without a CP866 byte.
constexpr char byte_for(const decoded& d) { return d.status == decoded::character ? byte_for(d.code) : '?'; }

// The UTF-8 form of a character (at most U+10FFFF, no surrogate).
struct utf8_form {
    char bytes[4];
    unsigned char size;
};

constexpr utf8_form encode_utf8(char32_t c) {
    const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    if (c < 0x80) return {{byte(c)}, 1};
    if (c < 0x800) return {{byte(0xC0 | c >> 6), byte(0x80 | (c & 0x3F))}, 2};
    if (c < 0x10000) return {{byte(0xE0 | c >> 12), byte(0x80 | (c >> 6 & 0x3F)), byte(0x80 | (c & 0x3F))}, 3};
    return {{byte(0xF0 | c >> 18), byte(0x80 | (c >> 12 & 0x3F)), byte(0x80 | (c >> 6 & 0x3F)), byte(0x80 | (c & 0x3F))},
            4};
}

// Appends the UTF-8 form of a character.
inline void append_utf8(std::string& out, char32_t c) {
    const utf8_form form = encode_utf8(c);
    out.append(form.bytes, form.size);
}

// UTF-8 text as CP866 bytes; "?" stands for a character without a CP866 byte
// and for each maximal subpart of a malformed sequence.
std::string from_utf8(std::string_view utf8);

// Appends the UTF-8 form of CP866 bytes.
void append_utf8(std::string& out, std::string_view cp866);

// The program's CP866 bytes as a channel carries them: as they are, or as
// UTF-8. Every channel's output crosses into UTF-8 here.
class channel_encoder {
public:
    explicit channel_encoder(bool utf8) : utf8_(utf8) {}
    // What the channel carries for `bytes`, valid until the next call.
    std::string_view encode(std::string_view bytes) {
        if (!utf8_) return bytes;
        converted_.clear();
        append_utf8(converted_, bytes);
        return converted_;
    }

private:
    bool utf8_;
    std::string converted_;
};

// UTF-8 that arrives in pieces, as CP866 bytes: the same bytes that
// `from_utf8` gives for the whole text, whatever the pieces. A character
// split between two pieces waits for the rest; a byte-order mark at the very
// start is not part of the text.
class utf8_decoder {
public:
    // The most bytes that `decode` keeps back for the next piece: the start
    // of a four-byte character.
    static constexpr std::size_t longest_kept = 3;

    // Writes the CP866 bytes of `piece` to `out`, which has room for
    // `piece.size() + longest_kept` bytes; returns how many it wrote.
    std::size_t decode(std::string_view piece, char* out);
    // The text has ended: a character still unfinished is one "?".
    std::size_t finish(char* out);

private:
    char* put(const decoded& d, char* out);
    char kept_[longest_kept + 1] = {};  // and room for the byte that decides it
    std::size_t kept_size_ = 0;
    bool at_start_ = true;
};

// Whether a text is UTF-8 rather than CP866 bytes, looked at in pieces. It
// is when it begins with a byte-order mark, or when it is well-formed UTF-8
// (as decode_utf8 has it, and whole at its end) with a byte above 127.
// Russian text in CP866 almost never is: its letters are lone continuation
// bytes, or leads that the next letter does not continue.
class utf8_text_check {
public:
    void look_at(std::string_view piece);
    // Nothing that follows can change the answer.
    bool settled() const { return marked_ || malformed_; }
    // The answer for what was looked at, taken as the whole text.
    bool utf8() const { return marked_ || (beyond_ascii_ && !malformed_ && kept_size_ == 0); }

private:
    void note_mark(std::string_view piece);
    std::size_t looked_at_ = 0;  // of the mark's bytes, at the start
    bool mark_so_far_ = true;
    bool marked_ = false;
    bool malformed_ = false;
    bool beyond_ascii_ = false;
    char kept_[4] = {};  // a character begun in an earlier piece, and room for the byte that decides it
    std::size_t kept_size_ = 0;
};

// Whether a text is UTF-8 by the rule above, read a piece at a time by
// `read(buffer, size)`, which gives how many bytes it put there, 0 at the
// end (or where it fails: such a read fails again, and is reported, when
// the text is read for its use). No further than what settles the answer.
template <class Read>
bool text_is_utf8(Read read) {
    constexpr std::size_t piece_size = 64 * 1024;
    const std::unique_ptr<char[]> piece(new char[piece_size]);  // uninitialised, as it is read into
    utf8_text_check text;
    while (!text.settled()) {
        const std::size_t n = read(piece.get(), piece_size);
        if (n == 0) break;
        text.look_at(std::string_view(piece.get(), n));
    }
    return text.utf8();
}

// Compile-time conversion of string literals.
template <std::size_t N>
struct utf8_literal {
    char chars[N]{};
    consteval utf8_literal(const char (&text)[N]) {
        for (std::size_t i = 0; i < N; ++i) chars[i] = text[i];
    }
    constexpr std::string_view view() const { return {chars, N - 1}; }
};

template <utf8_literal Text>
struct encoded {
    static consteval std::size_t count() {
        std::size_t n = 0;
        for (std::string_view rest = Text.view(); !rest.empty(); ++n) {
            const decoded d = decode_whole_utf8(rest);
            if (d.status != decoded::character || from_unicode(d.code) < 0)
                throw "this text has a character without a code page 866 byte";
            rest.remove_prefix(d.length);
        }
        return n;
    }
    static constexpr std::array<char, count() + 1> bytes = [] {
        std::array<char, count() + 1> out{};
        std::size_t n = 0;
        for (std::string_view rest = Text.view(); !rest.empty(); ++n) {
            const decoded d = decode_whole_utf8(rest);
            out[n] = static_cast<char>(from_unicode(d.code));
            rest.remove_prefix(d.length);
        }
        return out;
    }();
};

}  // namespace console::cp866

namespace console::literals {

// "Массив"_cp866: a terminated CP866 text with static storage.
template <cp866::utf8_literal Text>
consteval const char* operator""_cp866() {
    return cp866::encoded<Text>::bytes.data();
}

// U'║'_cp866: one CP866 byte.
consteval char operator""_cp866(char32_t c) {
    const int byte = cp866::from_unicode(c);
    if (byte < 0) throw "this character has no code page 866 byte";
    return static_cast<char>(byte);
}

}  // namespace console::literals
