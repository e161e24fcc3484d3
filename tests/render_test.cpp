#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <sstream>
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

// Each line of the table: a value as it is typed, then its text in general,
// scientific and fixed notation. The last three lie beyond the 19 or so
// digits that extended precision holds: their digits are those the
// arithmetic gives; and 1.2e16 in fixed notation, its last decimal more than
// 20 places after its first digit, is not rounded, but its mantissa of 10 or
// more is still brought below 10.
constexpr const char* examples = R"(
2.5              2.5            2.5e+00        2.5
1.0              1              1e+00          1
0.0              0              0e+00          0
-2.5             -2.5           -2.5e+00       -2.5
12.0             12             1.2e+01        12
820.0            820            8.2e+02        820
0.05             0.05           5e-02          0.05
0.001            0.001          1e-03          0.001
0.0001           1e-04          1e-04          0.0001
123.456          123.456001     1.23456e+02    123.456001
3.14159          3.14159        3.14159e+00    3.14159
12345678.0       12345678       1.234567e+07   12345678
16777215.0       16777215       1.677721e+07   16777215
16777216.0       1.677722e+07   1.677722e+07   16777216
1e10             1e+10          1e+10          10000000000
6e-7             6e-07          6e-07          0
-0.0             0              0e+00          0
10.0             10             1e+01          10
10000000.0       10000000       1e+07          10000000
1.9999999        2              2e+00          2
3.9999998        4              4e+00          4
10.000001        10.000001      1e+01          10.000001
7.25             7.25           7.25e+00       7.25
9.1              9.1            9.1e+00        9.1
1.5e-6           1.5e-06        1.5e-06        0.000002
7e-7             7e-07          7e-07          0
-7e-7            -7e-07         -7e-07         -0
0x1p-149         1.401298e-45   1.401298e-45   0
-3.40282347e+38  -3.402823e+38  -3.402823e+38  -340282346638528859815789329168467247654.916718
1e15             1e+15          1e+15          999999986991103.999994
1.2e16           1.2e+16        1.2e+16        12000000112328703.999377
)";

TEST(Render, ExamplesInEveryNotation) {
    std::istringstream table(examples);
    std::string typed, general, scientific, fixed;
    while (table >> typed >> general >> scientific >> fixed) {
        const float value = std::strtof(typed.c_str(), nullptr);
        EXPECT_EQ(shown(value, floatfield::none), general) << typed;
        EXPECT_EQ(shown(value, floatfield::scientific), scientific) << typed;
        EXPECT_EQ(shown(value, floatfield::fixed), fixed) << typed;
    }
    EXPECT_TRUE(table.eof()) << "a line of four columns ends the table, at " << typed;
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
