// Draws every picture the two deliverables carry (the skin bitmaps, the thermometer, the flame
// icon) and writes them into a source tree, then reads each file back and checks its format.
//
//   draw_artwork <repo root>           draw, write, verify
//   draw_artwork --check <repo root>   verify the files already there and that they are what the
//                                      tool draws now; write nothing
//   --preview <folder>                 also render mock-ups to look at into that folder

#include "bmp_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// Skin colours. One slate-blue family: the title bar fades from kTitleTop to kBody, and kBody is
// also the flat colour of the frame, so the bar runs into the borders without a seam.
const QColor kOuter(0x14, 0x20, 0x33);      // one-pixel outline along the window's outer edge
const QColor kRim(0x6a, 0x88, 0xb2);        // highlight just inside the outline
const QColor kTitleTop(0x55, 0x75, 0x9e);
const QColor kBody(0x2c, 0x42, 0x63);
const QColor kInner(0x19, 0x26, 0x3b);      // line where the frame meets the grey client area
const QColor kGlyph(0xf2, 0xf5, 0xfa);
const QColor kCloseFace(0xd0, 0x43, 0x3b);
const QColor kCloseEdge(0xe9, 0x7a, 0x70);

constexpr int kTitleHeight = 48;
constexpr int kLeftWidth = 80, kCenterWidth = 50, kRightWidth = 96;
constexpr int kButton = 13;
constexpr int kButtonTop = 4;
// Button places on the right caption piece, in pixels (the layout pass puts them at 685, 905 and
// 1125 twips, 55 twips down).
constexpr int kMinLeft = 46, kMaxLeft = 60, kCloseLeft = 75;
// Visible widths of the side borders: the left one is 9 px wide, the right one shows 8 px before
// the host's edge cuts it off.
constexpr int kLeftBorderShown = 9, kRightBorderShown = 8;
constexpr int kTile = 10;
// Corners of the window region: ellipses 15 px wide and high.
constexpr double kCornerRadius = 7.5;

QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Title bar colour of row y; rows 0 and 1 are covered by the outline and the rim.
QColor titleRow(int y) {
    if (y >= kTitleHeight - 1) return kBody;
    const double t = std::clamp((y - 2) / double(kTitleHeight - 3), 0.0, 1.0);
    // Eased so the upper half stays light and the lower half settles into the frame colour.
    return mix(kTitleTop, kBody, std::sin(t * std::numbers::pi / 2));
}

QImage canvas(int w, int h, const QColor& fill) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

// Paints the window's outline and rim as they fall on a piece, given where the whole window lies
// in the piece's coordinates. Everything outside the rounded window is filled with the outline
// colour: the region cuts it off, and whatever survives at the corner's rim then still looks like
// outline rather than a stray fleck.
void paintFrame(QPainter& p, const QRectF& window) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath outside;
    outside.addRect(QRectF(-4000, -4000, 8000, 8000));
    QPainterPath inside;
    inside.addRoundedRect(window, kCornerRadius, kCornerRadius);
    p.fillPath(outside.subtracted(inside), kOuter);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kOuter, 1.0));
    p.drawRoundedRect(window.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);
    p.setPen(QPen(kRim, 1.0));
    p.drawRoundedRect(window.adjusted(1.5, 1.5, -1.5, -1.5), kCornerRadius - 1.5, kCornerRadius - 1.5);
    p.restore();
}

void fillTitleRows(QImage& img) {
    QPainter p(&img);
    for (int y = 0; y < img.height(); ++y) p.fillRect(0, y, img.width(), 1, titleRow(y));
}

// A window big enough that only the edges named by the offsets reach the piece.
constexpr double kFar = 3000;

QImage drawLeft() {
    QImage img = canvas(kLeftWidth, kTitleHeight, kBody);
    fillTitleRows(img);
    QPainter p(&img);
    paintFrame(p, QRectF(0, 0, kFar, kFar));
    // The client area's inner line starts where the left border's does.
    p.fillRect(kLeftBorderShown - 1, kTitleHeight - 1, kLeftWidth, 1, kInner);
    return img;
}

QImage drawCenter() {
    QImage img = canvas(kCenterWidth, kTitleHeight, kBody);
    fillTitleRows(img);
    QPainter p(&img);
    paintFrame(p, QRectF(-kFar / 2, 0, kFar, kFar));
    p.fillRect(0, kTitleHeight - 1, kCenterWidth, 1, kInner);
    return img;
}

QImage drawRight() {
    QImage img = canvas(kRightWidth, kTitleHeight, kBody);
    fillTitleRows(img);
    QPainter p(&img);
    paintFrame(p, QRectF(kRightWidth - kFar, 0, kFar, kFar));
    p.fillRect(0, kTitleHeight - 1, kRightWidth - kRightBorderShown + 1, 1, kInner);
    return img;
}

enum class Glyph { Minimize, Maximize, Restore, Close };

// A button is an opaque 13 x 13 picture laid over the right caption piece, so its background is
// the piece itself at that place: the rounded face then sits on the bar with no visible box.
QImage drawButton(const QImage& right, int left, Glyph glyph) {
    QImage img = right.copy(left, kButtonTop, kButton, kButton);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF face(0.5, 0.5, kButton - 1, kButton - 1);
    if (glyph == Glyph::Close) {
        p.setPen(QPen(kCloseEdge, 1.0));
        p.setBrush(kCloseFace);
    } else {
        p.setPen(QPen(QColor(255, 255, 255, 70), 1.0));
        p.setBrush(QColor(255, 255, 255, 34));
    }
    p.drawRoundedRect(face, 2.5, 2.5);

    // Glyphs are drawn on whole pixels so they stay crisp at this size.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    switch (glyph) {
    case Glyph::Minimize:
        p.fillRect(3, 8, 7, 2, kGlyph);
        break;
    case Glyph::Maximize:
        p.fillRect(3, 3, 7, 2, kGlyph);   // heavier top edge, as a title bar
        p.fillRect(3, 5, 1, 5, kGlyph);
        p.fillRect(9, 5, 1, 5, kGlyph);
        p.fillRect(3, 9, 7, 1, kGlyph);
        break;
    case Glyph::Restore:
        // Back window, then the front one over it.
        p.fillRect(5, 2, 6, 1, kGlyph);
        p.fillRect(10, 2, 1, 6, kGlyph);
        p.fillRect(5, 2, 1, 2, kGlyph);
        p.fillRect(8, 7, 3, 1, kGlyph);
        p.fillRect(2, 5, 6, 2, kGlyph);
        p.fillRect(2, 7, 1, 4, kGlyph);
        p.fillRect(7, 7, 1, 4, kGlyph);
        p.fillRect(2, 10, 6, 1, kGlyph);
        break;
    case Glyph::Close: {
        p.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(kGlyph, 1.6);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(QPointF(3.7, 3.7), QPointF(9.3, 9.3));
        p.drawLine(QPointF(9.3, 3.7), QPointF(3.7, 9.3));
        break;
    }
    }
    return img;
}

// The border strip: five 10 x 10 tiles. Each is drawn as the part of a large window that it
// stands for, so edges, corners and the title bar above all come from the same outline.
QImage drawBorders() {
    QImage img = canvas(5 * kTile, kTile, kBody);
    QPainter p(&img);
    auto tile = [&](int index, const QRectF& window, const std::function<void(QPainter&)>& inner) {
        p.save();
        p.translate(index * kTile, 0);
        p.setClipRect(0, 0, kTile, kTile);
        paintFrame(p, window);
        inner(p);
        p.restore();
    };
    const double t = kTile;
    // 0: left edge. Only columns 0-8 show; column 8 meets the client area.
    tile(0, QRectF(0, -kFar / 2, kFar, kFar), [](QPainter& q) {
        q.fillRect(kLeftBorderShown - 1, 0, 2, kTile, kInner);
    });
    // 1: lower-left corner; the left border's inner line turns into the bottom's.
    tile(1, QRectF(0, t - kFar, kFar, kFar), [](QPainter& q) {
        q.fillRect(kLeftBorderShown - 1, 0, kTile, 1, kInner);
    });
    // 2: bottom edge; columns 0-8 repeat every 9 px, so all ten columns are alike.
    tile(2, QRectF(-kFar / 2, t - kFar, kFar, kFar), [](QPainter& q) {
        q.fillRect(0, 0, kTile, 1, kInner);
    });
    // 3: right edge; the host's edge falls after column 7.
    tile(3, QRectF(kRightBorderShown - kFar, -kFar / 2, kFar, kFar), [](QPainter& q) {
        q.fillRect(0, 0, 1, kTile, kInner);
    });
    // 4: lower-right corner, drawn 10 px from the host's right edge; its column 2 lies under the
    // right border's inner line.
    tile(4, QRectF(t - kFar, t - kFar, kFar, kFar), [](QPainter& q) {
        q.fillRect(0, 0, kTile - kRightBorderShown + 1, 1, kInner);
    });
    return img;
}

// Toolbox bitmap and logo: a small skinned window, the control's own picture of itself.
QImage drawMiniWindow(int w, int h, int bar, double radius) {
    QImage img = canvas(w, h, QColor(192, 192, 192));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF win(0.5, 0.5, w - 1, h - 1);
    QPainterPath shape;
    shape.addRoundedRect(win, radius, radius);
    p.fillPath(shape, kBody);
    QLinearGradient g(0, 0, 0, bar);
    g.setColorAt(0, kTitleTop);
    g.setColorAt(1, kBody);
    p.save();
    p.setClipPath(shape);
    p.fillRect(QRectF(0, 0, w, bar), g);
    const double side = std::max(1.5, w / 12.0);
    const QRectF client(side, bar, w - 2 * side, h - bar - side);
    p.fillRect(client, QColor(0xe4, 0xe6, 0xea));
    p.restore();
    p.setPen(QPen(kOuter, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    // The close button's red accent.
    const double b = std::max(3.0, bar * 0.45);
    p.setPen(Qt::NoPen);
    p.setBrush(kCloseFace);
    p.drawRoundedRect(QRectF(w - side - b - 0.5, (bar - b) / 2 + 0.5, b, b), b / 4, b / 4);
    return img;
}

QImage drawLogo() {
    QImage img = drawMiniWindow(32, 28, 9, 4.5);
    QImage out = canvas(32, 32, QColor(192, 192, 192));
    QPainter p(&out);
    p.drawImage(0, 2, img);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Lines of a form inside the client area.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9a, 0xa6, 0xb8));
    for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(6, 15 + 4.5 * i, 13 - 3 * i, 2), 1, 1);
    p.setBrush(QColor(0xc0, 0x00, 0x00));
    p.drawRoundedRect(QRectF(22, 14, 4, 11), 2, 2);
    return out;
}

QImage drawToolbox() { return drawMiniWindow(16, 15, 6, 2.5); }

// ---------------------------------------------------------------------------------------------
// Thermometer: 114 x 443 px, painted unscaled at the window's top-left corner. The window draws a
// red bar over the tube from 108 px (50 C, the top of the scale) down to 360 px (the top of the
// bulb), 15 px wide at x = 54; the picture gives that bar its glass and its scale.
constexpr int kThermoWidth = 114, kThermoHeight = 443;
constexpr int kBoreLeft = 54, kBoreWidth = 15;       // the bar's columns: 810 to 1035 twips
constexpr int kBoreTop = 100;                          // a little headroom above 50 C
constexpr int kBulbTop = 360;                          // the bar's fixed bottom: 5400 twips
const QColor kBore(0xf4, 0xf7, 0xfa);                  // empty tube above the bar
const QColor kBarRed(192, 0, 0);
const QColor kInk(0x2a, 0x33, 0x40);

// Where a temperature lies on the picture, in pixels from its top: the mouse law of the window
// maps a pointer at y twips to floor(86.4286 - 0.0225 y + 0.5) degrees, 15 twips to the pixel.
double celsiusY(double celsius) { return (86.4286 - celsius) / 0.0225 / 15.0; }
double fahrenheitY(double fahrenheit) { return celsiusY((fahrenheit - 32.0) * 5.0 / 9.0); }

QFont scaleFont() {
    QFont f("DejaVu Sans Condensed");
    f.setPixelSize(9);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

QImage drawThermometer() {
    QImage img = canvas(kThermoWidth, kThermoHeight, QColor(192, 192, 192));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    // Body: a white-grey board with a soft shadow on the grey window.
    const QRectF body(15.5, 56.5, 93, 362);
    for (int i = 3; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 18));
        p.drawRoundedRect(body.translated(1.0, 1.5).adjusted(-i + 1, -i + 1, i, i), 12 + i, 12 + i);
    }
    QLinearGradient face(body.left(), 0, body.right(), 0);
    face.setColorAt(0, QColor(0xfb, 0xfb, 0xfc));
    face.setColorAt(0.55, QColor(0xee, 0xf0, 0xf2));
    face.setColorAt(1, QColor(0xd9, 0xdc, 0xe1));
    p.setBrush(face);
    p.setPen(QPen(QColor(0x8c, 0x93, 0x9d), 1.0));
    p.drawRoundedRect(body, 12, 12);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body.adjusted(1, 1, -1, -1), 11, 11);

    // Glass: walls three pixels thick either side of the bore, rounded over the top, opening into
    // the bulb below.
    const double cx = kBoreLeft + kBoreWidth / 2.0;      // 61.5: the bar's middle
    const double bulbCy = 379, bulbR = 19;
    QPainterPath glass;
    glass.addRoundedRect(QRectF(kBoreLeft - 4, kBoreTop - 8, kBoreWidth + 8, kBulbTop - kBoreTop + 24), 11.5, 11.5);
    glass.addEllipse(QPointF(cx, bulbCy), bulbR, bulbR);
    glass.setFillRule(Qt::WindingFill);
    glass = glass.simplified();
    QLinearGradient glassShade(kBoreLeft - 4, 0, kBoreLeft + kBoreWidth + 4, 0);
    glassShade.setColorAt(0, QColor(0xc9, 0xd6, 0xe2));
    glassShade.setColorAt(0.3, QColor(0xf2, 0xf6, 0xfa));
    glassShade.setColorAt(1, QColor(0xb4, 0xc3, 0xd1));
    p.setPen(QPen(QColor(0x7d, 0x8c, 0x9c), 1.0));
    p.setBrush(glassShade);
    p.drawPath(glass);

    // The bore, on whole pixels, exactly under the bar.
    p.setPen(Qt::NoPen);
    p.setBrush(kBore);
    p.drawRoundedRect(QRectF(kBoreLeft, kBoreTop - 4, kBoreWidth, 10), 6, 4);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(kBoreLeft, kBoreTop, kBoreWidth, kBulbTop - kBoreTop, kBore);
    p.setRenderHint(QPainter::Antialiasing, true);

    // Bulb and neck: flat bar red from the bar's foot down, flaring into the bulb, so a bar of any
    // height runs straight into it; light and shade are laid over the bulb only.
    const double redR = bulbR - 3.5;
    QPainterPath mercury;
    mercury.moveTo(kBoreLeft, kBulbTop);
    mercury.lineTo(kBoreLeft + kBoreWidth, kBulbTop);
    mercury.lineTo(kBoreLeft + kBoreWidth, kBulbTop + 2);
    mercury.quadTo(kBoreLeft + kBoreWidth, kBulbTop + 5, cx + redR * 0.8, bulbCy - redR * 0.6);
    mercury.lineTo(cx - redR * 0.8, bulbCy - redR * 0.6);
    mercury.quadTo(kBoreLeft, kBulbTop + 5, kBoreLeft, kBulbTop + 2);
    mercury.closeSubpath();
    mercury.addEllipse(QPointF(cx, bulbCy), redR, redR);
    mercury.setFillRule(Qt::WindingFill);
    mercury = mercury.simplified();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(kBoreLeft, kBulbTop, kBoreWidth, 4, kBarRed);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(mercury, kBarRed);
    QRadialGradient shade(QPointF(cx - 4, bulbCy - 5), redR * 1.35);
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(0.72, QColor(0, 0, 0, 0));  // keeps the neck the bar's own flat red
    shade.setColorAt(1, QColor(60, 0, 0, 150));
    QPainterPath ball;
    ball.addEllipse(QPointF(cx, bulbCy), redR, redR);
    p.fillPath(ball, shade);
    QRadialGradient gloss(QPointF(cx - 5, bulbCy - 5.5), 7);
    gloss.setColorAt(0, QColor(255, 230, 220, 220));
    gloss.setColorAt(1, QColor(255, 120, 100, 0));
    p.fillPath(ball, gloss);

    // A gleam down the glass.
    p.setPen(QPen(QColor(255, 255, 255, 170), 1.0));
    p.drawLine(QPointF(kBoreLeft - 1.5, kBoreTop), QPointF(kBoreLeft - 1.5, kBulbTop - 4));

    // Scales: Celsius on the left, Fahrenheit on the right. A tick is the pixel row that holds
    // its temperature's exact place, so pointing at a mark yields that mark's number.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(scaleFont());
    const int celsiusTickEnd = kBoreLeft - 6;            // column 48, left of the glass
    const int fahrenheitTickStart = kBoreLeft + kBoreWidth + 6;  // column 75
    for (int c = 50; c >= -30; --c) {
        const int y = int(std::floor(celsiusY(c)));
        const int len = c % 10 == 0 ? 9 : (c % 5 == 0 ? 6 : 3);
        p.fillRect(celsiusTickEnd - len + 1, y, len, 1, kInk);
        if (c % 10 == 0) {
            p.setPen(kInk);
            p.drawText(QRect(17, y - 6, celsiusTickEnd - len - 1 - 17, 12), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(c));
        }
    }
    for (int f = 120; f >= -20; f -= 2) {
        const int y = int(std::floor(fahrenheitY(f)));
        const int len = f % 20 == 0 ? 9 : (f % 10 == 0 ? 6 : 3);
        p.fillRect(fahrenheitTickStart, y, len, 1, kInk);
        if (f % 20 == 0) {
            p.setPen(kInk);
            p.drawText(QRect(fahrenheitTickStart + len + 2, y - 6, 40, 12), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::number(f));
        }
    }
    // Unit headings over each scale.
    QFont heading = scaleFont();
    heading.setPixelSize(11);
    heading.setBold(true);
    p.setFont(heading);
    p.setPen(kInk);
    p.drawText(QRect(17, 70, celsiusTickEnd - 17, 16), Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf8("\u00b0C"));
    p.drawText(QRect(fahrenheitTickStart, 70, 30, 16), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8("\u00b0F"));
    return img;
}

// ---------------------------------------------------------------------------------------------
// Flame: the program's window icon, 32 x 32 with alpha.
QImage drawFlame() {
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);

    QPainterPath outer;
    outer.moveTo(16, 31);
    outer.cubicTo(8.5, 31, 4, 25.5, 5, 19.5);
    outer.cubicTo(6, 14, 10, 12, 11, 6.5);
    outer.cubicTo(13.5, 9, 14.2, 11, 14.5, 13.5);
    outer.cubicTo(16.5, 8.5, 19.5, 5, 18.5, 0.8);
    outer.cubicTo(24.5, 5, 27.5, 11.5, 27, 19.5);
    outer.cubicTo(26.6, 26.5, 22.5, 31, 16, 31);
    outer.closeSubpath();
    QLinearGradient heat(0, 31, 0, 1);
    heat.setColorAt(0, QColor(0xff, 0xb3, 0x1f));
    heat.setColorAt(0.45, QColor(0xf5, 0x6a, 0x14));
    heat.setColorAt(1, QColor(0xd2, 0x20, 0x1a));
    p.setPen(QPen(QColor(0x9c, 0x1a, 0x12, 210), 1.0));
    p.setBrush(heat);
    p.drawPath(outer);

    QPainterPath inner;
    inner.moveTo(16, 29.5);
    inner.cubicTo(12, 29.5, 10, 26.5, 10.6, 23.5);
    inner.cubicTo(11.2, 20.5, 13.6, 19.2, 14, 15.5);
    inner.cubicTo(15.6, 17.2, 16.2, 19, 16.4, 20.8);
    inner.cubicTo(17.5, 19.2, 18.6, 17.4, 19, 14.8);
    inner.cubicTo(21.6, 18, 22.2, 21.2, 21.9, 24);
    inner.cubicTo(21.5, 27.5, 19.2, 29.5, 16, 29.5);
    inner.closeSubpath();
    QRadialGradient core(QPointF(16, 27), 11);
    core.setColorAt(0, QColor(0xff, 0xfb, 0xd8));
    core.setColorAt(0.5, QColor(0xff, 0xe0, 0x6a));
    core.setColorAt(1, QColor(0xff, 0xb8, 0x2a));
    p.setPen(Qt::NoPen);
    p.setBrush(core);
    p.drawPath(inner);
    return img;
}

// ---------------------------------------------------------------------------------------------
// Writing and checking.

struct Output {
    std::string path;  // relative to the repository root
    int width, height;
    int bits;          // 32 (with alpha), 24 or 8 for a BMP; 0 for a PNG with alpha
    bool hasText = false;
};

const std::vector<Output>& outputs() {
    static const std::vector<Output> list = {
        {"skincontrol/resources/bitmaps/LEFT.bmp", 80, 48, 24},
        {"skincontrol/resources/bitmaps/CENTER.bmp", 50, 48, 24},
        {"skincontrol/resources/bitmaps/RIGHT.bmp", 96, 48, 24},
        {"skincontrol/resources/bitmaps/CLOSE.bmp", 13, 13, 24},
        {"skincontrol/resources/bitmaps/RESTORE.bmp", 13, 13, 24},
        {"skincontrol/resources/bitmaps/MAX.bmp", 13, 13, 24},
        {"skincontrol/resources/bitmaps/MIN.bmp", 13, 13, 24},
        {"skincontrol/resources/bitmaps/BORDERS.bmp", 50, 10, 8},
        {"skincontrol/resources/bitmaps/TOOLBOX.bmp", 16, 15, 24},
        {"skincontrol/resources/bitmaps/LOGO.bmp", 32, 32, 24},
        {"calculator/window/resources/thermometer.bmp", kThermoWidth, kThermoHeight, 24, true},
        {"calculator/window/resources/flame.png", 32, 32, 0},
        {"calculator/window/resources/flame.bmp", 32, 32, 32},
    };
    return list;
}

// An exact palette in first-seen order, padded to 256 entries, so the file is a true 256-colour
// bitmap and writing it twice gives the same bytes.
QImage toIndexed8(const QImage& src) {
    const QImage rgb = src.convertToFormat(QImage::Format_RGB32);
    QList<QRgb> table;
    std::map<QRgb, int> index;
    std::vector<uchar> pixels;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = rgb.pixel(x, y) | 0xff000000u;
            auto it = index.find(c);
            if (it == index.end()) {
                if (table.size() == 256) throw std::runtime_error("more than 256 colours in an 8-bit picture");
                it = index.emplace(c, int(table.size())).first;
                table.push_back(c);
            }
            pixels.push_back(uchar(it->second));
        }
    }
    while (table.size() < 256) table.push_back(qRgb(0, 0, 0));
    QImage out(rgb.size(), QImage::Format_Indexed8);
    out.setColorTable(table);
    for (int y = 0; y < rgb.height(); ++y)
        std::copy_n(pixels.begin() + std::ptrdiff_t(y) * rgb.width(), rgb.width(), out.scanLine(y));
    return out;
}

// Qt's BMP writer leaves the padding at the end of each 8-bit row uninitialised; zero it so the
// same picture always gives the same file.
void zeroRowPadding(QByteArray& bytes) {
    const std::vector<std::uint8_t> d(bytes.begin(), bytes.end());
    const auto f = artwork::parseBmp(d);
    if (!f) return;
    const std::size_t used = (std::size_t(f->width) * f->bitCount + 7) / 8;
    const std::size_t stride = ((std::size_t(f->width) * f->bitCount + 31) / 32) * 4;
    for (int row = 0; row < f->rows(); ++row)
        for (std::size_t i = used; i < stride; ++i) bytes[qsizetype(f->dataOffset + row * stride + i)] = 0;
}

// A 32-bit BMP with an alpha channel: BITMAPV4HEADER, BI_BITFIELDS with the masks of BGRA bytes,
// rows bottom-up, straight (not premultiplied) alpha. The toolkit's own BMP reader gives it back
// with its alpha, so the window's icon needs no PNG decoder. Qt's BMP writer drops the alpha.
QByteArray encodeAlphaBmp(const QImage& src) {
    const QImage img = src.convertToFormat(QImage::Format_ARGB32);
    const std::uint32_t header = 14 + 108, data = std::uint32_t(img.width()) * img.height() * 4;
    QByteArray b;
    auto u16 = [&b](std::uint32_t v) { for (int i = 0; i < 2; ++i) b.append(char((v >> (8 * i)) & 0xff)); };
    auto u32 = [&b](std::uint32_t v) { for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xff)); };
    b.append("BM");
    u32(header + data); u32(0); u32(header);
    u32(108); u32(std::uint32_t(img.width())); u32(std::uint32_t(img.height()));
    u16(1); u16(32); u32(3 /* BI_BITFIELDS */); u32(data); u32(3780); u32(3780); u32(0); u32(0);
    u32(0x00ff0000); u32(0x0000ff00); u32(0x000000ff); u32(0xff000000);
    u32(0x73524742);                        // LCS_sRGB
    for (int i = 0; i < 12; ++i) u32(0);   // end points and gamma, unused with sRGB
    for (int y = img.height() - 1; y >= 0; --y)
        for (int x = 0; x < img.width(); ++x) u32(img.pixel(x, y));
    return b;
}

// The file's bytes exactly as they are written.
QByteArray encode(const Output& o, const QImage& img) {
    if (o.bits == 32) return encodeAlphaBmp(img);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (o.bits == 0) {
        img.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    } else {
        const QImage file = o.bits == 8 ? toIndexed8(img) : img.convertToFormat(QImage::Format_RGB888);
        file.save(&buffer, "BMP");
        zeroRowPadding(bytes);
    }
    return bytes;
}

bool writeImage(const fs::path& root, const Output& o, const QImage& img) {
    const fs::path path = root / o.path;
    fs::create_directories(path.parent_path());
    const QByteArray bytes = encode(o, img);
    QFile file(QString::fromStdString(path.string()));
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", o.path.c_str());
        return false;
    }
    return true;
}

// A committed picture that differs from what the tool draws now means the drawing was changed
// without the pictures being made again. Pictures with text depend on the machine's fonts, so
// for them a difference is only reported.
bool checkUpToDate(const fs::path& root, const Output& o, const QImage& img) {
    QFile file(QString::fromStdString((root / o.path).string()));
    if (!file.open(QIODevice::ReadOnly)) return false;
    if (file.readAll() == encode(o, img)) return true;
    std::fprintf(stderr, "%s: differs from what the tool draws now%s\n", o.path.c_str(),
                 o.hasText ? " (it has text: the fonts here may differ)" : "; run draw_artwork to make it again");
    return o.hasText;
}

// A picture with alpha: a PNG, or a 32-bit BMP read by the toolkit's own reader.
bool checkAlphaPicture(const fs::path& root, const Output& o) {
    const char* format = o.bits == 0 ? "PNG" : "BMP";
    const QImage img(QString::fromStdString((root / o.path).string()), format);
    auto bad = [&](const std::string& what) {
        std::fprintf(stderr, "%s: %s\n", o.path.c_str(), what.c_str());
        return false;
    };
    if (img.isNull()) return bad(std::string("not a readable ") + format);
    if (img.width() != o.width || img.height() != o.height) return bad("wrong size");
    if (!img.hasAlphaChannel()) return bad("no alpha channel");
    if (qAlpha(img.pixel(0, 0)) != 0) return bad("corner not transparent");
    std::printf("ok  %-50s %3dx%-3d %s with alpha\n", o.path.c_str(), img.width(), img.height(), format);
    return true;
}

bool checkBmp(const fs::path& root, const Output& o) {
    if (o.bits == 0 || o.bits == 32) return checkAlphaPicture(root, o);
    std::string why;
    const auto f = artwork::readBmp((root / o.path).string(), &why);
    auto bad = [&](const std::string& what) {
        std::fprintf(stderr, "%s: %s\n", o.path.c_str(), what.c_str());
        return false;
    };
    if (!f) return bad(why);
    if (f->fileSize != f->actualSize) return bad("stored file size differs from the file's length");
    if (f->width != o.width || f->rows() != o.height)
        return bad("size " + std::to_string(f->width) + "x" + std::to_string(f->rows()) + ", expected " +
                   std::to_string(o.width) + "x" + std::to_string(o.height));
    if (f->bitCount != o.bits)
        return bad(std::to_string(f->bitCount) + " bits per pixel, expected " + std::to_string(o.bits));
    if (o.bits == 8 && f->paletteEntries() != 256) return bad("palette is not 256 colours");
    std::printf("ok  %-50s %3dx%-3d %2d-bit%s\n", o.path.c_str(), f->width, f->rows(), f->bitCount,
                o.bits == 8 ? ", 256-colour palette" : "");
    return true;
}

std::vector<std::pair<Output, QImage>> drawAll() {
    const QImage right = drawRight();
    const auto& o = outputs();
    return {
        {o[0], drawLeft()},
        {o[1], drawCenter()},
        {o[2], right},
        {o[3], drawButton(right, kCloseLeft, Glyph::Close)},
        {o[4], drawButton(right, kMaxLeft, Glyph::Restore)},
        {o[5], drawButton(right, kMaxLeft, Glyph::Maximize)},
        {o[6], drawButton(right, kMinLeft, Glyph::Minimize)},
        {o[7], drawBorders()},
        {o[8], drawToolbox()},
        {o[9], drawLogo()},
        {o[10], drawThermometer()},
        {o[11], drawFlame()},
        {o[12], drawFlame()},
    };
}


// A mock-up of a skinned window, tiled and placed the way the control's layout pass does it, for a
// person to look at; never written into the tree.
QImage mockWindow(const fs::path& root, int w, int h, const QImage& background) {
    auto load = [&](const char* name) {
        return QImage(QString::fromStdString((root / "skincontrol/resources/bitmaps" / name).string()));
    };
    const QImage left = load("LEFT.bmp"), center = load("CENTER.bmp"), right = load("RIGHT.bmp");
    const QImage strip = load("BORDERS.bmp");
    QImage win = canvas(w, h, QColor(192, 192, 192));
    QPainter p(&win);
    if (!background.isNull()) {
        p.drawImage(0, 0, background);
        // The window's red bar at 25 C: its top at 5400 - 2668.22 twips.
        const int top = int(std::lround((5400 - 2668.22) / 15.0));
        p.fillRect(kBoreLeft, top, kBoreWidth, kBulbTop - top, kBarRed);
    }
    for (int x = kLeftWidth; x < w - kRightWidth; x += kCenterWidth) p.drawImage(x, 0, center);
    p.drawImage(w - kRightWidth, 0, right);
    p.drawImage(0, 0, left);
    p.drawImage(w - kRightWidth + kMinLeft, kButtonTop, load("MIN.bmp"));
    p.drawImage(w - kRightWidth + kMaxLeft, kButtonTop, load("MAX.bmp"));
    p.drawImage(w - kRightWidth + kCloseLeft, kButtonTop, load("CLOSE.bmp"));
    for (int y = kTitleHeight; y < h; y += kTile) {
        p.drawImage(0, y, strip, 0, 0, kLeftBorderShown, kTile);
        p.drawImage(w - kRightBorderShown, y, strip, 30, 0, kRightBorderShown, kTile);
    }
    for (int x = 0; x <= w; x += 9) p.drawImage(x, h - kTile, strip, 20, 0, 9, kTile);
    p.drawImage(0, h - kTile, strip, 10, 0, kTile, kTile);
    p.drawImage(w - kTile, h - kTile, strip, 40, 0, kTile, kTile);
    QFont f("Tahoma");
    f.setPointSizeF(8.25);
    p.setFont(f);
    p.setPen(QColor(255, 255, 128));
    p.drawText(QRect(kLeftWidth, 21, w - kLeftWidth - kRightWidth, 13), Qt::AlignLeft | Qt::AlignTop, "Ampelor");
    p.end();
    // The window region: corners cut by 15 px ellipses, as the platform's round-rect region does.
    QImage shaped = canvas(w, h, Qt::transparent);
    QPainter q(&shaped);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, w, h), kCornerRadius, kCornerRadius);
    q.setClipPath(clip);
    q.drawImage(0, 0, win);
    return shaped;
}

bool writePreviews(const fs::path& root, const fs::path& dir) {
    fs::create_directories(dir);
    const QImage thermo(QString::fromStdString((root / "calculator/window/resources/thermometer.bmp").string()));
    const QImage win = mockWindow(root, 446, 434, thermo);
    QImage desk = canvas(446 + 40, 434 + 40, QColor(0x70, 0x80, 0x70));
    {
        QPainter p(&desk);
        p.drawImage(20, 20, win);
    }
    bool ok = desk.save(QString::fromStdString((dir / "window.png").string()));
    ok = desk.scaled(desk.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation)
             .copy(0, 0, 3 * 486, 3 * 140)
             .save(QString::fromStdString((dir / "titlebar_x3.png").string())) && ok;
    ok = desk.scaled(desk.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
             .copy(4 * 486 - 4 * 160, 0, 4 * 160, 4 * 80)
             .save(QString::fromStdString((dir / "buttons_x4.png").string())) && ok;
    ok = desk.scaled(desk.size() * 6, Qt::IgnoreAspectRatio, Qt::FastTransformation)
             .copy(0, 6 * (474 - 50), 6 * 60, 6 * 50)
             .save(QString::fromStdString((dir / "corner_ll_x6.png").string())) && ok;
    ok = desk.scaled(desk.size() * 6, Qt::IgnoreAspectRatio, Qt::FastTransformation)
             .copy(6 * (486 - 60), 6 * (474 - 50), 6 * 60, 6 * 50)
             .save(QString::fromStdString((dir / "corner_lr_x6.png").string())) && ok;
    const QImage flame(QString::fromStdString((root / "calculator/window/resources/flame.png").string()));
    if (!flame.isNull()) {
        QImage sheet = canvas(32 * 8 + 3 * 16, 32 * 8, QColor(0xf0, 0xf0, 0xf0));
        QPainter p(&sheet);
        p.drawImage(0, 0, flame.scaled(256, 256, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        p.fillRect(256, 0, 48, 256, QColor(0x30, 0x30, 0x30));
        p.drawImage(264, 8, flame);
        p.drawImage(264, 48, flame.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        p.end();
        ok = sheet.save(QString::fromStdString((dir / "flame.png").string())) && ok;
    }
    {
        // Every small picture side by side, enlarged 8 times.
        const char* names[] = {"MIN.bmp", "MAX.bmp", "RESTORE.bmp", "CLOSE.bmp", "TOOLBOX.bmp", "LOGO.bmp"};
        QImage sheet = canvas(8 * (4 * 15 + 18 + 34), 8 * 34, QColor(0xf0, 0xf0, 0xf0));
        QPainter p(&sheet);
        int x = 0;
        for (const char* n : names) {
            const QImage img(QString::fromStdString((root / "skincontrol/resources/bitmaps" / n).string()));
            p.drawImage(x, 8, img.scaled(img.size() * 8, Qt::IgnoreAspectRatio, Qt::FastTransformation));
            x += 8 * (img.width() + 2);
        }
        p.end();
        ok = sheet.save(QString::fromStdString((dir / "small_x8.png").string())) && ok;
    }
    if (!thermo.isNull())
        ok = thermo.copy(30, 330, 64, 80).scaled(512, 640, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                 .save(QString::fromStdString((dir / "bulb_x8.png").string())) && ok;
    if (!thermo.isNull())
        ok = thermo.scaled(thermo.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                 .save(QString::fromStdString((dir / "thermometer_x2.png").string())) && ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Drawing text needs a GUI application, never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    bool checkOnly = false;
    std::string rootArg, previewDir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--check") checkOnly = true;
        else if (a == "--preview" && i + 1 < argc) previewDir = argv[++i];
        else rootArg = a;
    }
    if (rootArg.empty()) {
        std::fprintf(stderr, "usage: draw_artwork [--check] [--preview <folder>] <repository root>\n");
        return 2;
    }
    const fs::path root(rootArg);
    if (!fs::exists(root / "skincontrol")) {
        std::fprintf(stderr, "%s does not look like the repository root\n", rootArg.c_str());
        return 2;
    }

    bool ok = true;
    for (const auto& [out, img] : drawAll())
        ok = (checkOnly ? checkUpToDate(root, out, img) : writeImage(root, out, img)) && ok;
    for (const auto& out : outputs()) ok = checkBmp(root, out) && ok;
    if (!previewDir.empty()) ok = writePreviews(root, previewDir) && ok;
    return ok ? 0 : 1;
}
