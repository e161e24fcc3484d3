#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "console/numbers/real.h"
#include "console/streams.h"
#include "memory_console.h"

namespace {

using console::floatfield;
using console::render;

std::string shown(float value, floatfield notation) {
    return std::string(render(value, notation).view());
}

TEST(Render, ExamplesInEveryNotation) {
    struct Case {
        float value;
        const char* general;
        const char* scientific;
        const char* fixed;
    } cases[] = {
        {2.5f, "2.5", "2.5e+00", "2.5"},
        {1.0f, "1", "1e+00", "1"},
        {0.0f, "0", "0e+00", "0"},
        {-2.5f, "-2.5", "-2.5e+00", "-2.5"},
        {12.0f, "12", "1.2e+01", "12"},
        {820.0f, "820", "8.2e+02", "820"},
        {0.05f, "0.05", "5e-02", "0.05"},
        {0.001f, "0.001", "1e-03", "0.001"},
        {0.0001f, "1e-04", "1e-04", "0.0001"},
        {123.456f, "123.456001", "1.23456e+02", "123.456001"},
        {3.14159f, "3.14159", "3.14159e+00", "3.14159"},
        {12345678.0f, "12345678", "1.234567e+07", "12345678"},
        {16777215.0f, "16777215", "1.677721e+07", "16777215"},
        {16777216.0f, "1.677722e+07", "1.677722e+07", "16777216"},
        {1e10f, "1e+10", "1e+10", "10000000000"},
        {6e-7f, "6e-07", "6e-07", "0"},
        {-0.0f, "0", "0e+00", "0"},
        {10.0f, "10", "1e+01", "10"},
        {10000000.0f, "10000000", "1e+07", "10000000"},
        {1.9999999f, "2", "2e+00", "2"},
        {3.9999998f, "4", "4e+00", "4"},
        {10.000001f, "10.000001", "1e+01", "10.000001"},
        {7.25f, "7.25", "7.25e+00", "7.25"},
        {9.1f, "9.1", "9.1e+00", "9.1"},
        {1.5e-6f, "1.5e-06", "1.5e-06", "0.000002"},
        {7e-7f, "7e-07", "7e-07", "0"},
        {-7e-7f, "-7e-07", "-7e-07", "-0"},
        {0x1p-149f, "1.401298e-45", "1.401298e-45", "0"},
        // Beyond the 19 or so digits that extended precision holds, the
        // digits are those the arithmetic gives.
        {-FLT_MAX, "-3.402823e+38", "-3.402823e+38",
         "-340282346638528859815789329168467247654.916718"},
        {1e15f, "1e+15", "1e+15", "999999986991103.999994"},
        // Fixed notation without rounding (more than 20 places to the last
        // decimal) still brings a mantissa of 10 or more below 10.
        {1.2e16f, "1.2e+16", "1.2e+16", "12000000112328703.999377"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown(c.value, floatfield::none), c.general) << c.general;
        EXPECT_EQ(shown(c.value, floatfield::scientific), c.scientific) << c.general;
        EXPECT_EQ(shown(c.value, floatfield::fixed), c.fixed) << c.general;
    }
}

// Every channel shows six decimals: rounded at the sixth, up and down, and
// with the binary error of 0.1f beyond it.
TEST(Render, SixDecimalsTheOnlyPrecision) {
    EXPECT_EQ(shown(3.14159265f, floatfield::scientific), "3.141593e+00");
    EXPECT_EQ(shown(0.99999958f, floatfield::scientific), "9.999996e-01");
    EXPECT_EQ(shown(1.2345675f, floatfield::fixed), "1.234568");
    EXPECT_EQ(shown(2.0000005f, floatfield::fixed), "2");
    EXPECT_EQ(shown(0.1f, floatfield::fixed), "0.1");
}

TEST(Render, FieldOfThirteen) {
    testing_support::memory_console c("", true);
    auto& [in, out, io] = c;
    using console::setw;
    io.cout << console::scientific << setw(13) << console::single(1.0f) << '|' << setw(13)
            << console::single(-FLT_MAX) << '|' << console::fixed << setw(13)
            << console::single(3e38f) << '|';
    EXPECT_EQ(out.text,
              "        1e+00|-3.402823e+38|300000000549775575780543646065012808321.625925|");
}

}  // namespace
