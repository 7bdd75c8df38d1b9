// The status icon's light or dark picture: chosen from the panel's pixels around it or from the
// palette, followed through a change of the palette, and named for StatusNotifierItem hosts.
#include "player/StatusBarIcon.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSignalSpy>

namespace {
using Shade = StatusBarIcon::Shade;

QPalette paletteWithWindow(const QColor& colour) {
    QPalette palette;
    palette.setColor(QPalette::Window, colour);
    return palette;
}

// What pixelsAround gives: the panel in a ring (its upper half in `upper` if given), the icon's
// own area transparent.
QImage ring(const QColor& panel, const QColor& upper = {}) {
    QImage image(30, 30, QImage::Format_ARGB32);
    image.fill(panel);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (upper.isValid())
        painter.fillRect(0, 0, 30, 15, upper);
    painter.fillRect(3, 3, 24, 24, Qt::transparent);
    return image;
}
}  // namespace

TEST(StatusBarIcon, ThePictureThatStandsOutFromEachPanelColour) {
    const struct {
        const char* panel;
        Shade shade;
    } rows[] = {
        {"#000000", Shade::light}, {"#202020", Shade::light}, {"#333333", Shade::light},  // tint2, GNOME, Cinnamon
        {"#777777", Shade::light}, {"#0000ff", Shade::light}, {"#808080", Shade::dark},  {"#ff0000", Shade::dark},
        {"#ffff00", Shade::dark},  {"#e8e8e8", Shade::dark},  {"#ffffff", Shade::dark},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(StatusBarIcon::shadeFor(QColor(QLatin1String(row.panel))), row.shade) << row.panel;
        // Read around the icon, the panel wins over the palette, whatever the palette says.
        for (const char* window : {"#000000", "#ffffff"})
            EXPECT_EQ(StatusBarIcon::shadeFor(ring(QColor(QLatin1String(row.panel))),
                                              paletteWithWindow(QColor(QLatin1String(window)))),
                      row.shade)
                << row.panel << " with the palette's " << window;
    }
}

TEST(StatusBarIcon, ThePanelIsTheMeanOfTheOpaquePixelsAndThePaletteStandsInForNone) {
    EXPECT_EQ(StatusBarIcon::colourAround(ring(QColor(0x20, 0x40, 0x60))), QColor(0x20, 0x40, 0x60));
    // A panel drawn in two colours, the icon's place left out.
    const std::optional<QColor> mean = StatusBarIcon::colourAround(ring(Qt::black, Qt::white));
    ASSERT_TRUE(mean.has_value());
    EXPECT_NEAR(mean->red(), 128, 1);
    // Nothing read (a StatusNotifierItem host, a window not shown): the palette's window colour.
    QImage none(30, 30, QImage::Format_ARGB32);
    none.fill(Qt::transparent);
    EXPECT_FALSE(StatusBarIcon::colourAround(none).has_value());
    EXPECT_FALSE(StatusBarIcon::colourAround(QImage()).has_value());
    EXPECT_EQ(StatusBarIcon::shadeFor(QImage(), paletteWithWindow(QColor(0x30, 0x30, 0x30))), Shade::light);
    EXPECT_EQ(StatusBarIcon::shadeFor(none, paletteWithWindow(QColor(0xef, 0xef, 0xef))), Shade::dark);
}

TEST(StatusBarIcon, EachPictureIsDrawnInItsShadeUnderTheSymbolicIconsName) {
    for (const Shade shade : {Shade::light, Shade::dark}) {
        const QIcon icon = StatusBarIcon::picture(shade);
        // A StatusNotifierItem host looks the name up in the installed theme and colours it itself.
        EXPECT_EQ(icon.name(), QLatin1String("com.zembo.tavvel-symbolic"));
        for (int size : {16, 22, 24, 32}) {
            const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(image.size(), QSize(size, size));
            int strokes = 0, wrong = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    const QRgb p = image.pixel(x, y);
                    if (qAlpha(p) < 250)
                        continue;
                    ++strokes;
                    wrong += (shade == Shade::light) != (qGray(p) > 128);
                }
            // The screen's frame, its stand and the play mark: a good part of the square, all in one shade.
            EXPECT_GT(strokes, size * size / 8) << size;
            EXPECT_EQ(wrong, 0) << size;
        }
    }
}

TEST(StatusBarIcon, FollowsAChangeOfThePalette) {
    const QPalette before = QGuiApplication::palette();
    QGuiApplication::setPalette(paletteWithWindow(QColor(0xf0, 0xf0, 0xf0)));
    StatusBarIcon icon;
    ASSERT_EQ(icon.shade(), Shade::dark);
    QSignalSpy changed(&icon, &StatusBarIcon::iconChanged);
    QGuiApplication::setPalette(paletteWithWindow(QColor(0x24, 0x24, 0x24)));
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(icon.shade(), Shade::light);
    QGuiApplication::setPalette(paletteWithWindow(QColor(0xf0, 0xf0, 0xf0)));
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(icon.shade(), Shade::dark);
    // A change that leaves the shade as it is says nothing.
    QGuiApplication::setPalette(paletteWithWindow(QColor(0xe0, 0xe0, 0xe0)));
    EXPECT_FALSE(changed.wait(600));
    EXPECT_EQ(changed.size(), 2);
    QGuiApplication::setPalette(before);
}
