// Checks the committed pictures: file format, sizes and depths the loaders rely on, and the
// geometry that makes the skin's pieces meet without seams.

#include "bmp_file.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>
#include <string>

using artwork::BmpFile;
using artwork::Rgb;

namespace {

std::string repoPath(const std::string& rel) { return std::string(AMPELOR_SOURCE_DIR) + "/" + rel; }

BmpFile load(const std::string& rel) {
    std::string why;
    auto f = artwork::readBmp(repoPath(rel), &why);
    if (!f) {
        ADD_FAILURE() << rel << ": " << why;
        return {};
    }
    return *f;
}

int distance(Rgb a, Rgb b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

struct Expected {
    const char* path;
    int width, height, bits;
};

void PrintTo(const Expected& e, std::ostream* os) { *os << e.path; }

class BitmapFormat : public testing::TestWithParam<Expected> {};

TEST_P(BitmapFormat, HeaderAgreesWithFileAndLoaderNeeds) {
    const Expected e = GetParam();
    const BmpFile f = load(e.path);
    ASSERT_FALSE(f.pixels.empty());
    EXPECT_EQ(f.fileSize, f.actualSize) << "bfSize must be the file's length";
    EXPECT_EQ(f.planes, 1);
    EXPECT_EQ(f.compression, 0u);
    EXPECT_EQ(f.width, e.width);
    EXPECT_EQ(f.rows(), e.height);
    EXPECT_EQ(f.bitCount, e.bits);
    if (e.bits == 8) {
        EXPECT_EQ(f.paletteEntries(), 256u);
        EXPECT_EQ(f.dataOffset, 14u + f.infoSize + 4 * 256);
    } else {
        EXPECT_TRUE(f.palette.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Committed, BitmapFormat,
    testing::Values(Expected{"skincontrol/resources/bitmaps/LEFT.bmp", 80, 48, 24},
                    Expected{"skincontrol/resources/bitmaps/CENTER.bmp", 50, 48, 24},
                    Expected{"skincontrol/resources/bitmaps/RIGHT.bmp", 96, 48, 24},
                    Expected{"skincontrol/resources/bitmaps/CLOSE.bmp", 13, 13, 24},
                    Expected{"skincontrol/resources/bitmaps/RESTORE.bmp", 13, 13, 24},
                    Expected{"skincontrol/resources/bitmaps/MAX.bmp", 13, 13, 24},
                    Expected{"skincontrol/resources/bitmaps/MIN.bmp", 13, 13, 24},
                    Expected{"skincontrol/resources/bitmaps/BORDERS.bmp", 50, 10, 8},
                    Expected{"skincontrol/resources/bitmaps/TOOLBOX.bmp", 16, 15, 24},
                    Expected{"skincontrol/resources/bitmaps/LOGO.bmp", 32, 32, 24},
                    Expected{"calculator/window/resources/thermometer.bmp", 114, 443, 24}),
    [](const testing::TestParamInfo<Expected>& info) {
        std::string n = info.param.path;
        n = n.substr(n.rfind('/') + 1);
        return n.substr(0, n.find('.'));
    });

// The title bar is left piece, centre tiled every 50 px, right piece. Where two of them meet, or
// where the centre tile meets its own copy, the rows must carry on.
TEST(SkinSeams, TitleBarPiecesJoinRowByRow) {
    const BmpFile left = load("skincontrol/resources/bitmaps/LEFT.bmp");
    const BmpFile center = load("skincontrol/resources/bitmaps/CENTER.bmp");
    const BmpFile right = load("skincontrol/resources/bitmaps/RIGHT.bmp");
    ASSERT_FALSE(left.pixels.empty() || center.pixels.empty() || right.pixels.empty());
    struct Join {
        const char* name;
        const BmpFile& a;
        int ax;
        const BmpFile& b;
        int bx;
    };
    const Join joins[] = {{"left|centre", left, 79, center, 0},
                          {"centre|centre", center, 49, center, 0},
                          {"centre|right", center, 49, right, 0}};
    for (const auto& j : joins) {
        for (int y = 0; y < 48; ++y)
            EXPECT_LE(distance(j.a.at(j.ax, y), j.b.at(j.bx, y)), 6) << j.name << " at row " << y;
    }
}

// The buttons are opaque pictures over the right piece: their corners must show what the piece
// shows there, or each button would sit in a visible box.
TEST(SkinSeams, ButtonCornersBlendWithTitleBar) {
    const BmpFile right = load("skincontrol/resources/bitmaps/RIGHT.bmp");
    ASSERT_FALSE(right.pixels.empty());
    struct Button {
        const char* path;
        int left;
    };
    const Button buttons[] = {{"skincontrol/resources/bitmaps/MIN.bmp", 46},
                              {"skincontrol/resources/bitmaps/MAX.bmp", 60},
                              {"skincontrol/resources/bitmaps/RESTORE.bmp", 60},
                              {"skincontrol/resources/bitmaps/CLOSE.bmp", 75}};
    for (const auto& b : buttons) {
        const BmpFile img = load(b.path);
        ASSERT_FALSE(img.pixels.empty());
        for (auto [x, y] : {std::pair{0, 0}, {12, 0}, {0, 12}, {12, 12}})
            EXPECT_LE(distance(img.at(x, y), right.at(b.left + x, 4 + y)), 6) << b.path << " corner " << x << "," << y;
        // And the face must differ from the bar, or there is no button to see.
        EXPECT_GT(distance(img.at(6, 1), right.at(b.left + 6, 5)), 6) << b.path;
    }
}

// Side tiles repeat downwards every 10 px and the bottom tile rightwards every 9 px; the corners
// must continue the edges they join, and the edges must continue the title bar's bottom row.
TEST(SkinSeams, BorderTilesContinueEachOtherAndTheTitleBar) {
    const BmpFile strip = load("skincontrol/resources/bitmaps/BORDERS.bmp");
    const BmpFile left = load("skincontrol/resources/bitmaps/LEFT.bmp");
    const BmpFile right = load("skincontrol/resources/bitmaps/RIGHT.bmp");
    ASSERT_FALSE(strip.pixels.empty() || left.pixels.empty() || right.pixels.empty());
    auto tile = [&](int t, int x, int y) { return strip.at(10 * t + x, y); };

    for (int x = 0; x < 9; ++x) {
        // Left edge: its last row meets its own first row, and its first row meets the title bar.
        EXPECT_LE(distance(tile(0, x, 9), tile(0, x, 0)), 6) << "left edge column " << x;
        EXPECT_LE(distance(left.at(x, 47), tile(0, x, 0)), 6) << "title bar over left edge, column " << x;
        // Bottom edge: column 8 meets column 0 of the next copy.
        EXPECT_LE(distance(tile(2, 8, x), tile(2, 0, x)), 6) << "bottom edge row " << x;
    }
    for (int x = 0; x < 8; ++x) {
        EXPECT_LE(distance(tile(3, x, 9), tile(3, x, 0)), 6) << "right edge column " << x;
        EXPECT_LE(distance(right.at(88 + x, 47), tile(3, x, 0)), 6) << "title bar over right edge, column " << x;
        // Lower-left corner under the left edge; lower-right corner (drawn 10 px from the
        // window's right end) under the right edge, which starts 8 px from it.
        EXPECT_LE(distance(tile(0, x, 9), tile(1, x, 0)), 6) << "lower-left corner column " << x;
        EXPECT_LE(distance(tile(3, x, 9), tile(4, 2 + x, 0)), 6) << "lower-right corner column " << x;
    }
    for (int y = 1; y < 10; ++y) {
        // Corners carry on the bottom edge sideways.
        EXPECT_LE(distance(tile(1, 9, y), tile(2, 0, y)), 6) << "lower-left corner row " << y;
        EXPECT_LE(distance(tile(2, 8, y), tile(4, 0, y)), 6) << "lower-right corner row " << y;
    }
}

// The window lays a red bar of RGB(192, 0, 0) over the thermometer at x = 54 to 68 px, from its
// top (108 px at 50 C) down to 360 px, where the bulb starts.
class Thermometer : public testing::Test {
protected:
    void SetUp() override {
        img = load("calculator/window/resources/thermometer.bmp");
        ASSERT_EQ(img.width, 114);
        ASSERT_EQ(img.rows(), 443);
    }
    static bool dark(Rgb c) { return c.r < 110 && c.g < 110 && c.b < 110; }
    // Degrees Celsius the window's mouse law gives for a pointer in the middle of pixel row y.
    static double celsiusAtRow(int y) { return 86.4286 - 0.0225 * (y * 15 + 7.5); }
    std::vector<int> darkRows(int x, int from, int to) const {
        std::vector<int> rows;
        for (int y = from; y < to; ++y)
            if (dark(img.at(x, y))) rows.push_back(y);
        return rows;
    }
    BmpFile img;
};

TEST_F(Thermometer, BoreLiesExactlyUnderTheBar) {
    const Rgb bore = img.at(61, 200);
    EXPECT_GT(distance(bore, {192, 0, 0}), 100) << "the bar must stand out from the empty tube";
    for (int y = 100; y < 360; ++y) {
        for (int x = 54; x <= 68; ++x) ASSERT_EQ(img.at(x, y), bore) << "bore at " << x << "," << y;
        // The glass walls are visible either side of the bar.
        EXPECT_NE(img.at(53, y), bore) << "row " << y;
        EXPECT_NE(img.at(69, y), bore) << "row " << y;
    }
}

TEST_F(Thermometer, BarRunsIntoTheBulbWithoutAStep) {
    for (int y = 360; y < 366; ++y)
        for (int x = 54; x <= 68; ++x) EXPECT_EQ(img.at(x, y), (Rgb{192, 0, 0})) << x << "," << y;
    // A round red bulb wider than the bar below the neck.
    const Rgb mid = img.at(61, 380);
    EXPECT_GT(mid.r, 120);
    EXPECT_LT(mid.g, 80);
    EXPECT_GT(img.at(49, 380).r, img.at(49, 380).g + 60);
    EXPECT_GT(img.at(73, 380).r, img.at(73, 380).g + 60);
}

// Pointing at a labelled mark must give the mark's number: the rows of the long ticks, read from
// the picture, are fed through the window's mouse law.
TEST_F(Thermometer, CelsiusMarksAgreeWithTheDragLaw) {
    const std::vector<int> rows = darkRows(41, 90, 360);  // only the long ticks reach column 41
    const int expected[] = {50, 40, 30, 20, 10, 0, -10, -20, -30};
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(std::floor(celsiusAtRow(rows[i]) + 0.5), expected[i]) << "mark at row " << rows[i];
    // Every whole degree has its own tick, each where its number lies.
    const std::vector<int> all = darkRows(47, 90, 360);
    ASSERT_EQ(all.size(), 81u);
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(std::floor(celsiusAtRow(all[i]) + 0.5), 50 - int(i)) << "tick at row " << all[i];
}

TEST_F(Thermometer, FahrenheitMarksFollowTheSameScale) {
    const std::vector<int> rows = darkRows(82, 90, 360);
    const int expected[] = {120, 100, 80, 60, 40, 20, 0, -20};
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double f = celsiusAtRow(rows[i]) * 9.0 / 5.0 + 32.0;
        EXPECT_NEAR(f, expected[i], 0.35) << "mark at row " << rows[i];
    }
}

// The window's icon: a warm flame standing on a transparent square, so it sits on any panel. The
// window reads the BMP (no PNG decoder needed), the desktop's menu the PNG: the same pixels.
TEST(FlameIcon, BmpAndPngHoldTheSamePixels) {
    const QImage png(QString::fromStdString(repoPath("calculator/window/resources/flame.png")), "PNG");
    const QImage bmp(QString::fromStdString(repoPath("calculator/window/resources/flame.bmp")), "BMP");
    ASSERT_FALSE(png.isNull());
    ASSERT_FALSE(bmp.isNull());
    EXPECT_TRUE(bmp.hasAlphaChannel());
    EXPECT_EQ(bmp.convertToFormat(QImage::Format_ARGB32), png.convertToFormat(QImage::Format_ARGB32));
}

TEST(FlameIcon, IsAWarmFlameOnTransparency) {
    const QImage icon(QString::fromStdString(repoPath("calculator/window/resources/flame.bmp")), "BMP");
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(32, 32));
    ASSERT_TRUE(icon.hasAlphaChannel());
    for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}})
        EXPECT_EQ(qAlpha(icon.pixel(x, y)), 0) << "corner " << x << "," << y;
    int opaque = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb c = icon.pixel(x, y);
            if (qAlpha(c) < 255) continue;
            ++opaque;
            EXPECT_GE(qRed(c), qGreen(c)) << x << "," << y;
            EXPECT_GT(qRed(c), qBlue(c) + 40) << x << "," << y;
        }
    // Enough of the square is flame to read at 16 px, and enough is left clear to read as a shape.
    EXPECT_GT(opaque, 32 * 32 / 4);
    EXPECT_LT(opaque, 32 * 32 * 3 / 4);
}

}  // namespace
