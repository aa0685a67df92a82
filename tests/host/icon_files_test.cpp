// The scalable icon and the PNG icons show one picture: every PNG matches the SVG drawn at its
// size, so a change to one of them cannot leave the others behind.
#include <cmath>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace voltaro {
namespace {

// Mean difference per channel (0 to 255) of two pictures of one size, colours weighted by
// their opacity so that the colour of a transparent pixel does not count.
double meanDifference(const QImage& a, const QImage& b) {
    const QImage first = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage second = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    double total = 0;
    for (int y = 0; y < first.height(); ++y) {
        const uchar* p = first.constScanLine(y);
        const uchar* q = second.constScanLine(y);
        for (int i = 0; i < first.width() * 4; ++i) total += std::abs(int(p[i]) - int(q[i]));
    }
    return total / (first.width() * first.height() * 4.0);
}

TEST(IconFiles, EveryPngMatchesTheScalableIcon) {
    const QString renderer = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (renderer.isEmpty()) GTEST_SKIP() << "rsvg-convert is not installed";
    const QString svg =
        QStringLiteral(VOLTARO_SOURCE_DIR "/packaging/icons/org.voltaro.Voltaro.svg");
    // Files are named by size: 48x48.png, or 128x128@2x.png for twice that.
    const QRegularExpression name(QStringLiteral("^(\\d+)x\\1(@2x)?\\.png$"));
    int checked = 0;
    for (const char* folder : {"/packaging/icons", "/src/host/icons"}) {
        const QDir dir(QStringLiteral(VOLTARO_SOURCE_DIR) + QString::fromLatin1(folder));
        for (const QString& file : dir.entryList({QStringLiteral("*.png")}, QDir::Files)) {
            SCOPED_TRACE(file.toStdString());
            const auto match = name.match(file);
            ASSERT_TRUE(match.hasMatch());
            const int size = match.captured(1).toInt() * (match.captured(2).isEmpty() ? 1 : 2);
            const QImage png(dir.filePath(file));
            ASSERT_EQ(png.size(), QSize(size, size));
            QProcess render;
            render.start(renderer, {QStringLiteral("-w"), QString::number(size),
                                    QStringLiteral("-h"), QString::number(size), svg});
            ASSERT_TRUE(render.waitForFinished(30000));
            ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
            const QImage drawn = QImage::fromData(render.readAllStandardOutput(), "PNG");
            ASSERT_EQ(drawn.size(), png.size());
            EXPECT_LT(meanDifference(png, drawn), 6.0);
            ++checked;
        }
    }
    EXPECT_GE(checked, 1);
}

}  // namespace
}  // namespace voltaro
