#include <gtest/gtest.h>
#if __has_include(<iconv.h>)
#include <iconv.h>
#define HAVE_SYSTEM_CONVERTER 1
#endif

#include <string>

#include "console/cp866.h"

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
        {"\xED\xA0\x80", "?"},     // surrogate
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

TEST(Utf8Decoder, AByteOrderMarkCountsOnlyAtTheVeryStart) {
    const auto decode = [](std::string_view text) {
        console::cp866::utf8_decoder decoder;
        std::string out(text.size() + 4, '\0');
        std::size_t n = 0;
        for (const char c : text) n += decoder.decode(std::string_view(&c, 1), out.data() + n);
        out.resize(n + decoder.finish(out.data() + n));
        return out;
    };
    EXPECT_EQ(decode("\xEF\xBB\xBFok"), "ok");
    EXPECT_EQ(decode("ok\xEF\xBB\xBF"), "ok?");
    EXPECT_EQ(decode("\xEF\xBB\xBF\xEF\xBB\xBF"), "?");
    EXPECT_EQ(decode("\xEF\xBB"), "?");
}

}  // namespace

