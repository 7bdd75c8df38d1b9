#pragma once
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <array>
#include <cstdint>
#include <memory>

class QWidget;
struct xcb_connection_t;

// A picture in memory shared with the X server that the server scales onto a view of an X11
// window (XRender's transform with a bilinear filter, or the nearest pixel for whole-number
// enlargements; the edges repeated): the frame is converted
// at its own size and never scaled on our side. It is shown through a child window of the view's
// window over the view, which takes no input (clicks reach the window below it) and is repainted
// from the last picture when exposed. Two pictures in turn: one is written while the server may
// still read the other.
class X11ScaledPicture {
public:
    // Null where the view's window is no X11 window, where the server lacks RENDER or MIT-SHM, or
    // where the view's pixels are not the window's (a device pixel ratio other than 1).
    static std::unique_ptr<X11ScaledPicture> make(QWidget* view);
    ~X11ScaledPicture();
    X11ScaledPicture(const X11ScaledPicture&) = delete;
    X11ScaledPicture& operator=(const X11ScaledPicture&) = delete;

    // The picture to write the next frame into, of `size` pixels (Format_RGB32); null when shared
    // memory or the server fails. Its pixels are those of the frame before last.
    QImage* begin(const QSize& size);
    // Shows `crop` (picture pixels) of the picture written last over the whole view: filtered
    // bilinearly, or each picture pixel repeated as a block (an enlargement by a whole number).
    void present(const QRectF& crop, bool blocks = false);
    // The last picture again, at the view's present place and size.
    void repaint();
    // Whether the picture written last is frame `frame`.
    bool holds(quint64 frame) const { return shown_ >= 0 && buffers_[size_t(shown_)].frame == frame; }
    void setFrame(quint64 frame);
    QWidget* view() const { return view_; }

private:
    struct Buffer {
        int shmId = -1;
        uint32_t segment = 0, pixmap = 0, picture = 0;
        uchar* bits = nullptr;
        QImage image;
        unsigned int fence = 0;  // a round trip sent after the server last read it
        bool fenced = false;
        quint64 frame = 0;
    };
    X11ScaledPicture(QWidget* view, xcb_connection_t* connection);
    bool setUp();
    bool makeBuffer(Buffer& buffer, const QSize& size);
    void dropBuffer(Buffer& buffer);
    void placeWindow();

    QPointer<QWidget> view_;
    xcb_connection_t* connection_ = nullptr;
    uint32_t window_ = 0, windowPicture_ = 0, sourceFormat_ = 0;
    uint8_t depth_ = 0;
    bool sharedPixmaps_ = false;
    std::array<Buffer, 2> buffers_;
    int next_ = 0, shown_ = -1;
    QRectF crop_;
    bool blocks_ = false;
    QRect placed_;
    class ExposeFilter;
    std::unique_ptr<ExposeFilter> exposeFilter_;
};
