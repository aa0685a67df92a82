/*
 * Checks that doubles become text laid out as in JavaScript, with the shortest digits that read
 * back to the same value, both as a returned string and appended to a UTF-16 string that already
 * holds text.
 */
#include "runtime/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace voltaro {
namespace {

TEST(FormatNumber, Layouts) {
    struct Case {
        double value;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Plain decimals reach up to 1e20 and down to 0.000001, while 1e21 and 1e-7 switch to
    // exponents. The literal 9007199254740993.0 is already 9007199254740992 as a double, and
    // negative zero prints without its sign.
    for (Case c : {
             Case{3, "3"},
             Case{3.5, "3.5"},
             Case{100, "100"},
             Case{0.1 + 0.2, "0.30000000000000004"},
             Case{1.0 / 3, "0.3333333333333333"},
             Case{1e21, "1e+21"},
             Case{1e20, "100000000000000000000"},
             Case{123456789012345680000.0, "123456789012345680000"},
             Case{0.000001, "0.000001"},
             Case{0.0000012, "0.0000012"},
             Case{1e-7, "1e-7"},
             Case{1.5e-7, "1.5e-7"},
             Case{1.23e22, "1.23e+22"},
             Case{-1.23e22, "-1.23e+22"},
             Case{-0.5, "-0.5"},
             Case{0.0, "0"},
             Case{-0.0, "0"},
             Case{std::nan(""), "NaN"},
             Case{inf, "Infinity"},
             Case{-inf, "-Infinity"},
             Case{9007199254740993.0, "9007199254740992"},
             Case{18014398509481984.0, "18014398509481984"},
             Case{5e-324, "5e-324"},
             Case{1.7976931348623157e308, "1.7976931348623157e+308"},
             Case{123.456, "123.456"},
             Case{1.5, "1.5"},
             Case{-2147483648.0, "-2147483648"},
         }) {
        EXPECT_EQ(formatNumber(c.value), c.text) << c.text;
    }
}

TEST(FormatNumber, AppendsAsCodeUnits) {
    std::u16string out = u"v=";
    appendNumber(out, -12.5);
    EXPECT_EQ(out, u"v=-12.5");
}

}  // namespace
}  // namespace voltaro
