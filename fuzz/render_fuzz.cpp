// The renderer over the finite float patterns the fuzzer tries, in each
// notation, with and without a field width: the text must follow the
// rendering grammar and stay close to the value. Every pattern is checked
// against the hardware's rule by tests/read_every_float.cpp.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console/numbers/real.h"
#include "console/streams.h"
#include "tests/memory_devices.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// -?D+(.D*[1-9])?(e[+-]DD+)?, with one integer digit in scientific notation.
void check_grammar(std::string_view text, bool scientific) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    const std::size_t integer_start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    check(i > integer_start);
    if (scientific) check(i - integer_start == 1);
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t decimals_start = i;
        while (i < text.size() && is_digit(text[i])) ++i;
        check(i > decimals_start && text[i - 1] != '0');  // trailing zeros are dropped
    }
    if (scientific) {
        check(i + 4 <= text.size() && text[i] == 'e' && (text[i + 1] == '+' || text[i + 1] == '-'));
        i += 2;
        const std::size_t exponent_start = i;
        while (i < text.size() && is_digit(text[i])) ++i;
        check(i - exponent_start >= 2);
    }
    check(i == text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    float value;
    std::memcpy(&value, data, sizeof value);
    if (!std::isfinite(value)) return 0;

    for (const auto notation :
         {console::floatfield::none, console::floatfield::scientific, console::floatfield::fixed}) {
        const std::string text(console::render(value, notation).view());
        const bool scientific = text.find('e') != std::string::npos;
        check(notation == console::floatfield::none || scientific == (notation == console::floatfield::scientific));
        check_grammar(text, scientific);

        const long double shown = std::strtold(text.c_str(), nullptr);
        const long double exact = value;
        const long double error = std::fabs(shown - exact);
        if (scientific)
            check(error <= std::fabs(exact) * 1.1e-5L);  // seven digits, the last one truncated
        else
            check(error <= 1.1e-6L + std::fabs(exact) * 1e-15L);
    }

    // Padded to 13 places, before the sign; the width holds for one item.
    testing_support::script_input in("");
    testing_support::memory_output out;
    console::session io(in, out);
    io.cout << console::scientific << console::setw(13) << console::single(value) << console::single(value);
    io.cout.flush();
    const std::string plain(console::render(value, console::floatfield::scientific).view());
    const std::size_t padded = plain.size() < 13 ? 13 : plain.size();
    check(out.text == std::string(padded - plain.size(), ' ') + plain + plain);
    return 0;
}
