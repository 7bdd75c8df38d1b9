#pragma once
#include <QIcon>
#include <QObject>
#include <optional>

class QColor;
class QImage;
class QPalette;
class QTimer;
class QWindow;

// The status icon's picture, drawn light or dark so that it stands out from the panel it sits on.
// A tray of the older embedding kind (XEmbed: tint2, XFCE's, LXQt's, MATE's panels) shows the
// pixels it is given: the shade is chosen from the panel's own pixels around the icon, read back
// from the X server, else from the palette's window colour; and chosen again when the icon is
// embedded anew, moved, exposed, and when the palette or the theme changes. A StatusNotifierItem
// host (KDE, GNOME's AppIndicator extension) takes the icon's name, "com.zembo.tavvel-symbolic",
// from the installed icon theme and colours the symbolic picture itself; the pixels are its
// fallback.
class StatusBarIcon : public QObject {
    Q_OBJECT
public:
    // The colour of the picture's strokes.
    enum class Shade { light, dark };
    static constexpr const char* kThemeName = "com.zembo.tavvel-symbolic";

    explicit StatusBarIcon(QObject* parent = nullptr);

    Shade shade() const { return shade_; }
    // The picture in the current shade, named kThemeName.
    QIcon icon() const { return picture(shade_); }

    // Chooses the shade again now; emits iconChanged when it changed.
    void fit();

    // The shade that stands out more from `background` (by the ratio of relative luminances).
    static Shade shadeFor(const QColor& background);
    // The mean colour of the opaque pixels of `around`; none when it has none.
    static std::optional<QColor> colourAround(const QImage& around);
    // From the pixels around the icon where there are any, else from the palette's window colour.
    static Shade shadeFor(const QImage& around, const QPalette& palette);
    // The symbolic picture in `shade`, at the sizes trays ask for, named kThemeName.
    static QIcon picture(Shade shade);

signals:
    void iconChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window Qt embeds in an XEmbed tray; none for a StatusNotifierItem host or no tray.
    static QWindow* trayWindow();

    Shade shade_;
    QTimer* fitLater_ = nullptr;
};
