/*
 * Lets the X server scale video frames onto a view. Each frame is written into one of two images
 * in memory shared with the server, which the server sees as pixmaps wrapped in RENDER pictures.
 * make checks the platform and builds the object, and setUp checks what the server offers and
 * creates a child window with its own picture. Callers then repeat begin (get the image to write),
 * setFrame and present; present swaps the two buffers and composites the new one through a
 * transform and filter onto the window. After each composite a GetInputFocus request is sent, and
 * its sequence number acts as a fence: begin waits for that reply before handing the same buffer
 * out again. An event filter on Qt's connection repaints the window when it is exposed.
 */
#include "playback/X11ScaledPicture.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/render.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace {
// Converts to RENDER's 16.16 fixed point, rounded: 1.0 becomes 65536 and 0.5 becomes 32768.
xcb_render_fixed_t fixed(double v) {
    return xcb_render_fixed_t(std::lround(v * 65536.0));
}

// Owns an xcb reply and releases it with free() when it goes out of scope; it tests false when the
// request got no reply.
template <typename Reply>
struct Freed {
    Reply* reply;
    ~Freed() { std::free(reply); }
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};
template <typename Reply>
Freed<Reply> freed(Reply* reply) {
    return {reply};
}
}  // namespace

// The child window's exposures arrive on Qt's connection as events of a window Qt does not know.
class X11ScaledPicture::ExposeFilter final : public QAbstractNativeEventFilter {
public:
    explicit ExposeFilter(X11ScaledPicture* owner) : owner_(owner) {}
    // Qt passes each event of its xcb connection through here; returning true keeps the event from
    // Qt.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || !message)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit of response_type marks an event sent by another client, so it is masked off
        // before the type is compared.
        if ((event->response_type & 0x7f) != XCB_EXPOSE)
            return false;
        const auto* expose = static_cast<const xcb_expose_event_t*>(message);
        if (expose->window != owner_->window_)
            return false;
        // Exposures come in a series whose last event has count 0. repaint fills the whole view,
        // so one call after the last event covers every rectangle in the series.
        if (expose->count == 0)
            owner_->repaint();
        return true;
    }

private:
    X11ScaledPicture* owner_;
};

std::unique_ptr<X11ScaledPicture> X11ScaledPicture::make(QWidget* view) {
    // A ratio of 1 is required because placeWindow and repaint use the widget's size directly as
    // window pixels.
    if (!view || QGuiApplication::platformName() != QLatin1String("xcb") || view->devicePixelRatioF() != 1.0)
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !view->window()->windowHandle())
        return nullptr;
    std::unique_ptr<X11ScaledPicture> picture(new X11ScaledPicture(view, connection));
    // setUp returns false when the server lacks a needed extension or format; the object is then
    // dropped.
    if (!picture->setUp())
        return nullptr;
    return picture;
}

X11ScaledPicture::X11ScaledPicture(QWidget* view, xcb_connection_t* connection)
    : view_(view), connection_(connection) {}

bool X11ScaledPicture::setUp() {
    const xcb_query_extension_reply_t* render = xcb_get_extension_data(connection_, &xcb_render_id);
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection_, &xcb_shm_id);
    if (!render || !render->present || !shm || !shm->present)
        return false;
    // The server must read our memory as a pixmap, laid out as QImage's RGB32.
    const auto shmVersion = freed(
        xcb_shm_query_version_reply(connection_, xcb_shm_query_version(connection_), nullptr));
    // Shared pixmaps are needed for xcb_shm_create_pixmap. The Z-pixmap format lays out the
    // segment pixel by pixel, row after row, as QImage does.
    if (!shmVersion || !shmVersion->shared_pixmaps || shmVersion->pixmap_format != XCB_IMAGE_FORMAT_Z_PIXMAP)
        return false;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    bool thirtyTwoBits = false;
    // Looks for depth 24 stored in 32 bits per pixel, which matches RGB32's four bytes per pixel
    // with an unused top byte.
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        thirtyTwoBits = thirtyTwoBits || (it.data->depth == 24 && it.data->bits_per_pixel == 32);
    if (!thirtyTwoBits)
        return false;

    const auto parent = xcb_window_t(view_->window()->winId());
    const auto attributes = freed(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, parent), nullptr));
    if (!attributes)
        return false;
    const auto formats = freed(
        xcb_render_query_pict_formats_reply(connection_, xcb_render_query_pict_formats(connection_), nullptr));
    if (!formats)
        return false;
    // Finds the RENDER format of the parent's visual. The child is created with the parent's
    // visual, so its picture needs this format.
    uint32_t windowFormat = 0;
    for (auto screens = xcb_render_query_pict_formats_screens_iterator(formats.reply); screens.rem;
         xcb_render_pictscreen_next(&screens))
        for (auto depths = xcb_render_pictscreen_depths_iterator(screens.data); depths.rem;
             xcb_render_pictdepth_next(&depths))
            for (auto visuals = xcb_render_pictdepth_visuals_iterator(depths.data); visuals.rem;
                 xcb_render_pictvisual_next(&visuals))
                if (visuals.data->visual == attributes->visual)
                    windowFormat = visuals.data->format;
    // The source format is 8 bits each of red, green and blue at shifts 16, 8 and 0, with no
    // alpha, which is RGB32 read as 32-bit words. If several formats match, the last one wins.
    for (auto it = xcb_render_query_pict_formats_formats_iterator(formats.reply); it.rem;
         xcb_render_pictforminfo_next(&it)) {
        const xcb_render_pictforminfo_t& f = *it.data;
        if (f.type == XCB_RENDER_PICT_TYPE_DIRECT && f.depth == 24 && f.direct.red_shift == 16 &&
            f.direct.red_mask == 0xff && f.direct.green_shift == 8 && f.direct.green_mask == 0xff &&
            f.direct.blue_shift == 0 && f.direct.blue_mask == 0xff && f.direct.alpha_mask == 0)
            sourceFormat_ = f.id;
    }
    // Zero means that no matching format was found.
    if (!windowFormat || !sourceFormat_)
        return false;

    // Over the view, of the window's own visual; no background, so the server leaves what was
    // drawn until we draw again (on an exposure at once).
    window_ = xcb_generate_id(connection_);
    // The values must follow the bit order of the mask, so the background pixmap comes before the
    // event mask.
    const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_EVENT_MASK_EXPOSURE};
    // The window starts 1×1 at the origin and unmapped; placeWindow sizes and maps it.
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, parent, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
    // No input: clicks go to the wallpaper window under it, as if it were not there.
    xcb_shape_rectangles(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window_, 0, 0,
                         0, nullptr);
    windowPicture_ = xcb_generate_id(connection_);
    xcb_render_create_picture(connection_, windowPicture_, window_, windowFormat, 0, nullptr);
    // Installed only after window_ is set, because the filter matches exposures against it.
    exposeFilter_ = std::make_unique<ExposeFilter>(this);
    QCoreApplication::instance()->installNativeEventFilter(exposeFilter_.get());
    return true;
}

X11ScaledPicture::~X11ScaledPicture() {
    if (exposeFilter_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(exposeFilter_.get());
    // Once the application is gone, so is Qt's connection (and with it every object of ours there).
    if (!qGuiApp) {
        // Only our own mapping of each segment is detached; the server-side objects end with the
        // connection.
        for (Buffer& buffer : buffers_)
            if (buffer.bits)
                shmdt(buffer.bits);
        return;
    }
    for (Buffer& buffer : buffers_)
        dropBuffer(buffer);
    if (windowPicture_)
        xcb_render_free_picture(connection_, windowPicture_);
    if (window_)
        xcb_destroy_window(connection_, window_);
    // Sends the frees now instead of leaving them queued behind a later request.
    xcb_flush(connection_);
}

bool X11ScaledPicture::makeBuffer(Buffer& buffer, const QSize& size) {
    dropBuffer(buffer);
    // A 1920×1080 picture takes 1920 × 4 × 1080 = 8294400 bytes, with rows packed at 4 bytes per
    // pixel.
    const size_t bytes = size_t(size.width()) * 4 * size_t(size.height());
    buffer.shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (buffer.shmId < 0)
        return false;
    void* bits = shmat(buffer.shmId, nullptr, 0);
    if (bits == reinterpret_cast<void*>(-1)) {
        shmctl(buffer.shmId, IPC_RMID, nullptr);
        buffer.shmId = -1;
        return false;
    }
    buffer.bits = static_cast<uchar*>(bits);
    buffer.segment = xcb_generate_id(connection_);
    // The checked attach waits for the server's answer, so a refusal is known here. A server on
    // another machine, for example, cannot attach local memory.
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_shm_attach_checked(connection_, buffer.segment, uint32_t(buffer.shmId), 0));
    // Attached (or refused): the segment goes once both sides let go of it.
    shmctl(buffer.shmId, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        // Zeroed so that dropBuffer sends no detach for a segment the server never attached.
        buffer.segment = 0;
        dropBuffer(buffer);
        return false;
    }
    buffer.pixmap = xcb_generate_id(connection_);
    // The width and height fit in 16 bits because begin accepts at most 16384.
    xcb_shm_create_pixmap(connection_, buffer.pixmap, window_, uint16_t(size.width()), uint16_t(size.height()), 24,
                          buffer.segment, 0);
    buffer.picture = xcb_generate_id(connection_);
    // Beyond the edges the edge pixels repeat, so the filter blends no black into the border.
    const uint32_t repeat = XCB_RENDER_REPEAT_PAD;
    xcb_render_create_picture(connection_, buffer.picture, buffer.pixmap, sourceFormat_, XCB_RENDER_CP_REPEAT, &repeat);
    buffer.image = QImage(buffer.bits, size.width(), size.height(), qsizetype(size.width()) * 4, QImage::Format_RGB32);
    // Black, so a part that is never written shows black rather than leftover memory.
    buffer.image.fill(Qt::black);
    buffer.frame = 0;
    return true;
}

// Frees the buffer's parts in reverse order of creation and skips each one still at zero, so a
// half-built buffer can be dropped too. A pending fence reply is discarded so that xcb does not
// keep it.
void X11ScaledPicture::dropBuffer(Buffer& buffer) {
    if (buffer.fenced)
        xcb_discard_reply(connection_, buffer.fence);
    if (buffer.picture)
        xcb_render_free_picture(connection_, buffer.picture);
    if (buffer.pixmap)
        xcb_free_pixmap(connection_, buffer.pixmap);
    if (buffer.segment)
        xcb_shm_detach(connection_, buffer.segment);
    if (buffer.bits)
        shmdt(buffer.bits);
    buffer = {};
}

QImage* X11ScaledPicture::begin(const QSize& size) {
    // Also keeps the sizes within the 16-bit fields used in makeBuffer.
    if (size.isEmpty() || size.width() > 16384 || size.height() > 16384)
        return nullptr;
    // next_ always indexes the buffer that is not being shown.
    Buffer& buffer = buffers_[size_t(next_)];
    if (buffer.fenced) {
        // The server has read it once this answer has come (long since, a frame ago).
        std::free(xcb_get_input_focus_reply(connection_, {buffer.fence}, nullptr));
        buffer.fenced = false;
    }
    // At an unchanged size the buffer keeps the pixels it was given two presents ago.
    if (buffer.image.size() != size && !makeBuffer(buffer, size))
        return nullptr;
    return &buffer.image;
}

void X11ScaledPicture::setFrame(quint64 frame) {
    // Tags the buffer being written; holds compares the tag once present has made that buffer the
    // shown one.
    buffers_[size_t(next_)].frame = frame;
}

void X11ScaledPicture::present(const QRectF& crop, bool blocks) {
    shown_ = next_;
    // Swaps the two indices: 0 becomes 1 and 1 becomes 0.
    next_ = 1 - next_;
    crop_ = crop;
    blocks_ = blocks;
    repaint();
}

void X11ScaledPicture::placeWindow() {
    QWidget* window = view_->window();
    // The window is a child of the top-level window, so the view's offset is taken in that
    // window's coordinates.
    const QRect place(view_->mapTo(window, QPoint(0, 0)), view_->size());
    if (place == placed_)
        return;
    const uint32_t values[] = {uint32_t(place.x()), uint32_t(place.y()), uint32_t(place.width()),
                               uint32_t(place.height())};
    xcb_configure_window(connection_, window_,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    // placed_ is null until the first placement, so the window is mapped exactly once.
    if (placed_.isNull())
        xcb_map_window(connection_, window_);
    placed_ = place;
}

void X11ScaledPicture::repaint() {
    // Nothing is drawn before the first present, or once the view has been deleted and the
    // QPointer has cleared.
    if (shown_ < 0 || !view_ || view_->size().isEmpty() || crop_.isEmpty())
        return;
    placeWindow();
    Buffer& buffer = buffers_[size_t(shown_)];
    // From a pixel of the view to the picture: pixel centres map onto pixel centres.
    const double sx = crop_.width() / view_->width(), sy = crop_.height() / view_->height();
    const xcb_render_transform_t transform{fixed(sx), 0, fixed(crop_.x()), 0, fixed(sy), fixed(crop_.y()),
                                           0,         0, fixed(1)};
    xcb_render_set_picture_transform(connection_, buffer.picture, transform);
    // "nearest" keeps the blocks of an enlargement by a whole number sharp.
    const QByteArray filter = blocks_ ? QByteArrayLiteral("nearest") : QByteArrayLiteral("bilinear");
    xcb_render_set_picture_filter(connection_, buffer.picture, uint16_t(filter.size()), filter.constData(), 0, nullptr);
    // SRC replaces the window's pixels outright, with no mask, over the view's full size.
    xcb_render_composite(connection_, XCB_RENDER_PICT_OP_SRC, buffer.picture, XCB_NONE, windowPicture_, 0, 0, 0, 0, 0,
                         0, uint16_t(view_->width()), uint16_t(view_->height()));
    if (buffer.fenced)
        xcb_discard_reply(connection_, buffer.fence);
    // GetInputFocus is used only as a round trip; just its sequence number is kept.
    buffer.fence = xcb_get_input_focus(connection_).sequence;
    buffer.fenced = true;
    xcb_flush(connection_);
}
