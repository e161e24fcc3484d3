#include <gtest/gtest.h>
#if __has_include(<iconv.h>)
#include <iconv.h>
#define HAVE_SYSTEM_CONVERTER 1
#endif

#include <string>

#include "console/cp866.h"
#include "console/keys.h"
#include "tests/memory_console.h"
#include "tests/stream_state.h"

using namespace console::literals;

namespace {

#ifdef HAVE_SYSTEM_CONVERTER
// The system's own converter, as an independent reference for the table.
bool iconv_has(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

std::string iconv_convert(const char* to, const char* from, std::string in) {
    iconv_t cd = iconv_open(to, from);
    std::string out(in.size() * 4 + 4, '\0');
    char* src = in.data();
    char* dst = out.data();
    size_t src_left = in.size();
    size_t dst_left = out.size();
    EXPECT_NE(iconv(cd, &src, &src_left, &dst, &dst_left), static_cast<size_t>(-1));
    iconv_close(cd);
    out.resize(out.size() - dst_left);
    return out;
}

TEST(Cp866, EveryByteMatchesTheSystemConverter) {
    // An emulated target may come without the system's conversion tables.
    if (!iconv_has("UTF-8", "CP866")) GTEST_SKIP() << "the system's converter has no CP866 here";
    std::string all;
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::string ours;
    console::cp866::append_utf8(ours, all);
    EXPECT_EQ(ours, iconv_convert("UTF-8", "CP866", all));
    EXPECT_EQ(console::cp866::from_utf8(ours), all);
}
#endif

TEST(Cp866, LiteralsAreConvertedAtCompileTime) {
    constexpr const char* text = "Массив M: ║"_cp866;
    EXPECT_EQ(std::string(text), "\x8C\xA0\xE1\xE1\xA8\xA2 M: \xBA");
    static_assert(U'║'_cp866 == '\xBA');
    static_assert(U'М'_cp866 == '\x8C');
    static_assert(U'M'_cp866 == 'M');
}

TEST(Cp866, TypedUtf8WithoutACp866ByteBecomesAQuestionMark) {
    struct Case {
        std::string utf8;
        std::string cp866;
    } cases[] = {
        {"Италия", "\x88\xE2\xA0\xAB\xA8\xEF"},
        {"a€b", "a?b"},            // no CP866 byte
        {"\xFF" "a", "?a"},        // not a lead byte
        {"\xE2\x82" "a", "?a"},    // truncated sequence counts once
        {"\xC0\xAF", "??"},        // overlong form
        {"\xED\xA0\x80", "???"},   // surrogate: no start of a character at all
        {"\xD0", "?"},             // cut at the end
    };
    for (const Case& c : cases) EXPECT_EQ(console::cp866::from_utf8(c.utf8), c.cp866) << c.utf8;
}

TEST(Utf8Decoder, PiecesGiveWhatTheWholeTextGives) {
    const std::string texts[] = {
        "Италия 350\n",
        "a€b ║ Ё",
        "\xE2\x82" "a \xFF \xC0\xAF \xED\xA0\x80 \xF0\x9F\x98\x80",  // broken, overlong, surrogate, emoji
        "end cut \xF0\x9F\x98",
        "\xF4\x90\x80\x80 \xE0\x80\x80 \xED\xBF\xBF \xF0\x9F\x98" "a \x80\xBF \xF4\x8F\xBF\xBF",
    };
    for (const std::string& text : texts) {
        const std::string whole = console::cp866::from_utf8(text);
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            for (std::size_t second = cut; second <= text.size(); ++second) {
                console::cp866::utf8_decoder decoder;
                std::string out(text.size() + 3 * console::cp866::utf8_decoder::longest_kept + 1, '\0');
                std::size_t n = decoder.decode(std::string_view(text).substr(0, cut), out.data());
                n += decoder.decode(std::string_view(text).substr(cut, second - cut), out.data() + n);
                n += decoder.decode(std::string_view(text).substr(second), out.data() + n);
                n += decoder.finish(out.data() + n);
                out.resize(n);
                ASSERT_EQ(out, whole) << text << " cut at " << cut << " and " << second;
            }
        }
    }
}

// UTF-8 that arrives in pieces of one byte, as CP866 bytes.
std::string decoded_byte_by_byte(std::string_view text) {
    console::cp866::utf8_decoder decoder;
    std::string out(text.size() + console::cp866::utf8_decoder::longest_kept, '\0');
    std::size_t n = 0;
    for (const char c : text) n += decoder.decode(std::string_view(&c, 1), out.data() + n);
    out.resize(n + decoder.finish(out.data() + n));
    return out;
}

// The keys that a terminal's bytes make, once no more will come.
std::string keys_of(std::string_view bytes) {
    std::string keys;
    while (!bytes.empty()) {
        const console::key_decoding key = console::decode_key(bytes, true, true);
        keys.push_back(static_cast<char>(key.code));
        bytes.remove_prefix(key.length);
    }
    return keys;
}

// A broken sequence is one "?" for each of its maximal subparts: the longest
// start of a well-formed character that it begins with, or a single byte
// that begins none. How many there are decides where the country's 39
// characters end.
TEST(Utf8Decoder, EachMaximalSubpartOfABrokenSequenceIsOneQuestionMark) {
    struct Case {
        const char* what;
        std::string utf8;
        std::string cp866;
    } cases[] = {
        {"overlong two-byte form", "\xC0\x80", "??"},
        {"overlong two-byte form with C1", "\xC1\xBF", "??"},
        {"overlong three-byte form", "\xE0\x80\x80", "???"},
        {"overlong four-byte form", "\xF0\x8F\xBF\xBF", "????"},
        {"high surrogate", "\xED\xA0\x80", "???"},
        {"low surrogate", "\xED\xBF\xBF", "???"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"a lead byte beyond F4", "\xF5\x80\x80\x80", "????"},
        {"FE and FF", "\xFE\xFF", "??"},
        {"lone continuation bytes", "\x80\xBF\x80", "???"},
        {"four bytes cut at the end", "\xF0\x9F\x98", "?"},
        {"three bytes cut by a letter", "\xE2\x82" "a", "?a"},
        {"two cut characters in a row", "\xE2\x82\xF0\x9F\x98", "??"},
        {"a cut letter before a whole one", "\xD0\xD0\x96", "?\x86"},
        {"continuation bytes past a whole character", "\xD0\x96\x96", "\x86?"},
        // The edges of the ranges: whole characters without a CP866 byte.
        {"U+0800, the least of three bytes", "\xE0\xA0\x80", "?"},
        {"U+D7FF, just below the surrogates", "\xED\x9F\xBF", "?"},
        {"U+10000, the least of four bytes", "\xF0\x90\x80\x80", "?"},
        {"U+10FFFF, the largest code", "\xF4\x8F\xBF\xBF", "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(console::cp866::from_utf8(c.utf8), c.cp866);
        EXPECT_EQ(decoded_byte_by_byte(c.utf8), c.cp866);
        EXPECT_EQ(keys_of(c.utf8), c.cp866) << "one key a character";

        // As the end of a country line, read from a UTF-8 stream: the
        // characters before it leave room for exactly its own.
        const std::string lead(39 - c.cp866.size(), 'x');
        for (const std::size_t chunk : {1, 4096}) {
            testing_support::memory_console s(lead + c.utf8 + "350\n", false, chunk, true);
            char name[40];
            s.io.cin.getline(name, 40);
            EXPECT_EQ(std::string(name), lead + c.cp866);
            EXPECT_EQ(std::string(console::stream_state::buffered(s.io.cin)), "350\n");
        }
    }
}

TEST(Utf8Decoder, AByteOrderMarkCountsOnlyAtTheVeryStart) {
    EXPECT_EQ(decoded_byte_by_byte("\xEF\xBB\xBFok"), "ok");
    EXPECT_EQ(decoded_byte_by_byte("ok\xEF\xBB\xBF"), "ok?");
    EXPECT_EQ(decoded_byte_by_byte("\xEF\xBB\xBF\xEF\xBB\xBF"), "?");
    EXPECT_EQ(decoded_byte_by_byte("\xEF\xBB"), "?");
}

}  // namespace

