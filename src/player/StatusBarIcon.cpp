/*
 * Picks a light or dark stroke colour for the tray icon and builds the icon in that colour. An
 * application-wide event filter watches palette changes and the tray window's expose, show, move,
 * resize and theme events. Each one restarts a single-shot timer, so a burst of them ends in one
 * fit. fit averages the opaque X server pixels around the tray window and keeps the shade with the
 * higher contrast ratio against that mean, or against the palette's window colour when there are
 * no pixels. A change emits iconChanged, and picture wraps the recoloured SVG in an engine that
 * also reports the theme name.
 */
#include "player/StatusBarIcon.h"

#include "platform/gui/X11Desktop.h"

#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>
#include <QTimer>
#include <QWindow>
#include <cmath>

namespace {
// The stroke colours of the two pictures.
const QColor kLight(0xf5, 0xf5, 0xf5);
const QColor kDark(0x20, 0x20, 0x20);
// How far around the icon the panel is read, in the X server's pixels.
constexpr int kMargin = 3;

// Undoes the sRGB transfer curve, taking a 0..1 channel to linear light; 0x20/255 ≈ 0.1255 gives
// about 0.0145.
double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// Relative luminance, 0 (black) to 1 (white), as contrast ratios are reckoned.
double luminance(const QColor& c) {
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// The lighter luminance plus 0.05 over the darker plus 0.05, so it runs from 1 (equal) to 21
// (white on black: 1.05 / 0.05); argument order does not matter.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The symbolic picture installed in the icon theme, in one colour: its one colour is the
// style sheet's, which hosts of symbolic icons replace by their own.
QIcon pictures(StatusBarIcon::Shade shade) {
    // The resource is read as text; when it cannot be opened the SVG stays empty.
    QFile file(QStringLiteral(":/symbolic/apps/%1.svg").arg(QLatin1String(StatusBarIcon::kThemeName)));
    QByteArray svg = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // Every occurrence of the style sheet's colour value becomes the chosen shade's hex name, so
    // the whole picture takes that one colour.
    svg.replace("#bebebe", (shade == StatusBarIcon::Shade::light ? kLight : kDark).name().toLatin1());
    QSvgRenderer renderer(svg);
    QIcon icon;
    // Each size is rendered from the vector picture into its own square, cleared to transparent
    // first so that only the strokes are opaque.
    for (int size : {16, 22, 24, 32, 44, 48, 64}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// The pictures under the theme's name: a StatusNotifierItem host is handed the name (Qt passes
// the icon's name on), an XEmbed tray the pixels.
class NamedPictures final : public QIconEngine {
public:
    explicit NamedPictures(StatusBarIcon::Shade shade) : pictures_(pictures(shade)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        pictures_.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return pictures_.actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return pictures_.pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return pictures_.pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return pictures_.availableSizes(mode, state);
    }
    // Reporting the theme name is what lets Qt hand a StatusNotifierItem host the name rather than
    // only pixels.
    QString iconName() override { return QString::fromLatin1(StatusBarIcon::kThemeName); }
    bool isNull() override { return pictures_.isNull(); }
    QString key() const override { return QStringLiteral("StatusBarIcon"); }
    QIconEngine* clone() const override { return new NamedPictures(*this); }

private:
    QIcon pictures_;
};
}  // namespace

// The first shade comes from the palette alone: the empty image has no opaque pixels.
StatusBarIcon::StatusBarIcon(QObject* parent)
    : QObject(parent), shade_(shadeFor(QImage(), QGuiApplication::palette())) {
    fitLater_ = new QTimer(this);
    fitLater_->setSingleShot(true);
    // After the tray has embedded and drawn around the icon, once for a burst of events.
    fitLater_->setInterval(200);
    connect(fitLater_, &QTimer::timeout, this, &StatusBarIcon::fit);
    // An application-wide filter sees the events of every object, including the tray's window
    // whenever Qt creates it.
    if (qApp)
        qApp->installEventFilter(this);
}

QWindow* StatusBarIcon::trayWindow() {
    // Qt's tray window is recognised by its object name prefix; the first match wins.
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->objectName().startsWith(QLatin1String("QSystemTrayIconSys")))
            return window;
    return nullptr;
}

void StatusBarIcon::fit() {
    QImage around;
    if (QWindow* window = trayWindow()) {
        // Withdrawn or not yet embedded: nothing around it to go by.
        if (!window->isExposed())
            return;
        around = platform::pixelsAround(window->winId(), kMargin);
    }
    // With no tray window `around` stays a null image, so the palette decides.
    const Shade shade = shadeFor(around, QGuiApplication::palette());
    // Only a real change emits, so repeated fits against the same background do not make the tray
    // reload the icon.
    if (shade == shade_)
        return;
    shade_ = shade;
    emit iconChanged();
}

bool StatusBarIcon::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ApplicationPaletteChange:
        // Each matching event restarts the 200 ms timer, so fit runs once, 200 ms after the last
        // event of a burst.
        if (watched == qApp)
            fitLater_->start();
        break;
    case QEvent::Expose:
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ThemeChange:
        if (watched->isWindowType() && watched->objectName().startsWith(QLatin1String("QSystemTrayIconSys")))
            fitLater_->start();
        break;
    default: break;
    }
    // Returning false lets every event reach its target unchanged.
    return false;
}

StatusBarIcon::Shade StatusBarIcon::shadeFor(const QColor& background) {
    // kLight's luminance is about 0.913 and kDark's about 0.0144. On black the ratios are 19.3
    // against 1.29 and light wins; on white they are 1.09 against 16.3 and dark wins; a tie goes
    // to light.
    return contrast(kLight, background) >= contrast(kDark, background) ? Shade::light : Shade::dark;
}

std::optional<QColor> StatusBarIcon::colourAround(const QImage& around) {
    // Converted to unpremultiplied ARGB32 so the channels read are the colour itself; a null image
    // yields zero rows.
    const QImage image = around.convertToFormat(QImage::Format_ARGB32);
    double red = 0, green = 0, blue = 0;
    qint64 count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Fully transparent pixels are skipped; any other alpha counts as a whole pixel.
            if (qAlpha(line[x]) == 0)
                continue;
            red += qRed(line[x]);
            green += qGreen(line[x]);
            blue += qBlue(line[x]);
            ++count;
        }
    }
    if (count == 0)
        return std::nullopt;
    // Each channel is averaged and rounded: two pixels with red 10 and 11 give 10.5, which rounds
    // to 11.
    return QColor(int(std::lround(red / double(count))), int(std::lround(green / double(count))),
                  int(std::lround(blue / double(count))));
}

StatusBarIcon::Shade StatusBarIcon::shadeFor(const QImage& around, const QPalette& palette) {
    return shadeFor(colourAround(around).value_or(palette.color(QPalette::Window)));
}

QIcon StatusBarIcon::picture(Shade shade) {
    // QIcon takes ownership of the engine it is given.
    return QIcon(new NamedPictures(shade));
}
