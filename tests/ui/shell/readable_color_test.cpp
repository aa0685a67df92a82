#include <gtest/gtest.h>

#include "ui/shell/readable_color.h"

namespace voltaro {
namespace {

TEST(ReadableColorTest, ContrastRatioMatchesKnownPairs) {
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor("#777777"), QColor("#777777")), 1.0, 1e-9);
    // #767676 on white is the usual 4.5:1 boundary grey.
    EXPECT_NEAR(contrastRatio(QColor("#767676"), Qt::white), 4.54, 0.01);
}

TEST(ReadableColorTest, KeepsReadableColoursAndReplacesFaintOnes) {
    const QColor fallback("#e0e0e0");
    // A mid grey on white stays; the same grey on a near-black panel is below 3:1 and goes.
    EXPECT_EQ(readableColor(QColor("#666666"), Qt::white, fallback), QColor("#666666"));
    EXPECT_EQ(readableColor(QColor("#333333"), QColor("#1e1e2e"), fallback), fallback);
}

}  // namespace
}  // namespace voltaro
