/*
 * Decodes mpv's video into a framebuffer object (FBO) that this renderer's own offscreen context
 * draws into, and shows it in each attached view through a child OpenGL widget that samples the
 * FBO's texture. The offscreen context shares with Qt's global share context, which is what lets
 * the views' contexts read the texture. After create, attach connects an mpv handle, and
 * attachView adds views. mpv's update callback only queues renderPending on this object.
 * renderPending renders a frame, repaints the visible views' surfaces and emits frameChanged.
 * makeVideoRenderer picks this renderer or the software one.
 */
#include "player/OpenGLRenderer.h"

#include "platform/Log.h"
#include "playback/FrameBlit.h"
#include "playback/SoftwareRenderer.h"
#include "views/PlayerView.h"

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QPainter>
#include <QtGui/qguiapplication_platform.h>

namespace {
// The name by which every lookup finds a view's surface widget among the view's direct children;
// it is set when the widget is made.
const char* const kSurfaceName = "videoSurface";

// Shows the part of the renderer's texture that falls into the visible part of one player view:
// the widget covers only that part (in the picture spanning screens the view is far wider than
// its window), and clicks go through it to the view.
class FrameTextureWidget final : public QOpenGLWidget, protected QOpenGLFunctions {
public:
    FrameTextureWidget(OpenGLRenderer& renderer, QWidget* view) : QOpenGLWidget(view), renderer_(&renderer) {
        setObjectName(QString::fromLatin1(kSurfaceName));
        // The widget only displays the frame, so mouse events fall to the view underneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void initializeGL() override {
        initializeOpenGLFunctions();
        program_.addShaderFromSourceCode(QOpenGLShader::Vertex,
                                         "attribute vec2 position;\n"
                                         "attribute vec2 coordinate;\n"
                                         "varying vec2 uv;\n"
                                         "void main() { uv = coordinate; gl_Position = vec4(position, 0.0, 1.0); }\n");
        program_.addShaderFromSourceCode(QOpenGLShader::Fragment,
                                         "#ifdef GL_ES\nprecision mediump float;\n#endif\n"
                                         "varying vec2 uv;\n"
                                         "uniform sampler2D frame;\n"
                                         "void main() { gl_FragColor = texture2D(frame, uv); }\n");
        // Locations 0 and 1 are bound before linking so that they match the attribute indices that
        // paintGL passes to glVertexAttribPointer.
        program_.bindAttributeLocation("position", 0);
        program_.bindAttributeLocation("coordinate", 1);
        if (!program_.link())
            platform::logLine(QStringLiteral("video surface shader: %1").arg(program_.log().trimmed()));
    }

    void paintGL() override {
        // The widget is cleared to black first, so it shows black when there is no texture yet, no
        // view, or no linked program.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        const unsigned texture = renderer_ ? renderer_->texture() : 0;
        QWidget* view = parentWidget();
        if (!texture || !view || !program_.isLinked())
            return;
        // Where this widget lies in the picture filling the view (texture coordinates; the
        // texture's first row is the picture's bottom).
        const QSize frame = renderer_->textureSize();
        const QRectF fill = PlayerView::aspectFillRect(frame, view->size());
        const QRectF part(geometry());
        // Maps this widget's rectangle into the fill rectangle as 0..1 coordinates, with v
        // flipped. Example: fill (0,0,3840,1080) and widget geometry (1920,0,1920,1080) give u0
        // 0.5, u1 1.0, vTop 1, vBottom 0.
        const float u0 = float((part.left() - fill.left()) / fill.width());
        const float u1 = float((part.left() + part.width() - fill.left()) / fill.width());
        const float vTop = float(1.0 - (part.top() - fill.top()) / fill.height());
        const float vBottom = float(1.0 - (part.top() + part.height() - fill.top()) / fill.height());
        const GLfloat positions[] = {-1, 1, 1, 1, -1, -1, 1, -1};
        const GLfloat coordinates[] = {u0, vTop, u1, vTop, u0, vBottom, u1, vBottom};
        // Whole-number scales repeat pixels, as the software path does; others are filtered.
        const double scale = fill.width() / frame.width();
        // Example: a fill 2560 wide over a frame 1280 wide is a scale of 2, so nearest sampling is
        // used; a fill 1920 wide is 1.5, so linear filtering is used.
        const bool whole = scale >= 1.0 && qAbs(scale - qRound(scale)) < 1e-6;
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, whole ? GL_NEAREST : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, whole ? GL_NEAREST : GL_LINEAR);
        program_.bind();
        program_.setUniformValue("frame", 0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableVertexAttribArray(0);
        glDisableVertexAttribArray(1);
        program_.release();
        // Bound afresh at every paint: only then is another context's new frame in it seen.
        glBindTexture(GL_TEXTURE_2D, 0);
    }

private:
    QPointer<OpenGLRenderer> renderer_;
    QOpenGLShaderProgram program_;
};

// mpv calls this to resolve GL functions, passing back the context pointer that attach puts in its
// init parameters.
void* procAddress(void* context, const char* name) {
    return reinterpret_cast<void*>(static_cast<QOpenGLContext*>(context)->getProcAddress(name));
}
}  // namespace

// A case-insensitive substring test on the GL_RENDERER string; a renderer string containing
// "llvmpipe", for instance, counts as CPU-drawn.
bool OpenGLRenderer::isSoftwareRasterizer(const QString& glRenderer) {
    for (const char* name : {"llvmpipe", "softpipe", "software rasterizer", "swrast"})
        if (glRenderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    return false;
}

// `why` is written on every failure and must not be null. On success the context is left not
// current.
std::unique_ptr<OpenGLRenderer> OpenGLRenderer::create(QString* why) {
    // The headless and other platforms draw no OpenGL widgets.
    const QString platformName = QGuiApplication::platformName();
    if (platformName != QLatin1String("xcb") && platformName != QLatin1String("wayland")) {
        *why = QStringLiteral("no OpenGL windows on the %1 platform").arg(platformName);
        return nullptr;
    }
    if (!QOpenGLContext::globalShareContext()) {
        *why = QStringLiteral("no shared OpenGL context");
        return nullptr;
    }
    std::unique_ptr<OpenGLRenderer> self(new OpenGLRenderer);
    self->context_ = std::make_unique<QOpenGLContext>();
    self->context_->setShareContext(QOpenGLContext::globalShareContext());
    self->surface_ = std::make_unique<QOffscreenSurface>();
    self->surface_->setFormat(self->context_->format());
    self->surface_->create();
    // The renderer name can only be read while the context is current, so makeCurrent is part of
    // the success check.
    if (!self->context_->create() || !self->surface_->isValid() || !self->makeCurrent()) {
        *why = QStringLiteral("no OpenGL context");
        return nullptr;
    }
    const auto* text = self->context_->functions()->glGetString(GL_RENDERER);
    self->glRenderer_ = text ? QString::fromLatin1(reinterpret_cast<const char*>(text)) : QString();
    self->context_->doneCurrent();
    return self;
}

OpenGLRenderer::~OpenGLRenderer() {
    // mpv is released first, while the context can still be made current. Then the surface widgets
    // of views that still exist are removed, so none is left sampling a texture that is about to
    // go.
    detach();
    for (const QPointer<QWidget>& view : views_)
        if (view)
            delete view->findChild<QOpenGLWidget*>(QString::fromLatin1(kSurfaceName), Qt::FindDirectChildrenOnly);
    // The FBO's GL objects belong to this context, so it is made current before the FBO is freed.
    if (fbo_ && makeCurrent()) {
        fbo_.reset();
        context_->doneCurrent();
    }
}

bool OpenGLRenderer::makeCurrent() const {
    return context_ && surface_ && context_->makeCurrent(surface_.get());
}

bool OpenGLRenderer::attach(mpv_handle* mpv) {
    // Re-attaching drops any earlier mpv render context first, so one handle at most is served.
    detach();
    if (!makeCurrent())
        return false;
    mpv_opengl_init_params gl{&procAddress, context_.get()};
    char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
    QList<mpv_render_param> params{{MPV_RENDER_PARAM_API_TYPE, apiType}, {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl}};
    // mpv hands decoded frames from VA-API to OpenGL through the X display, inside the GPU.
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        params.append({MPV_RENDER_PARAM_X11_DISPLAY, x11->display()});
    // mpv reads the parameter list up to this terminator; without it the list would have no end.
    params.append({MPV_RENDER_PARAM_INVALID, nullptr});
    const bool made = mpv_render_context_create(&mpvContext_, mpv, params.data()) >= 0;
    context_->doneCurrent();
    // On failure nothing is kept: mpv_ stays null from the detach above.
    if (!made) {
        mpvContext_ = nullptr;
        return false;
    }
    mpv_ = mpv;
    // The callback is registered only after the context exists, with this object as its argument.
    mpv_render_context_set_update_callback(mpvContext_, &OpenGLRenderer::onUpdate, this);
    return true;
}

void OpenGLRenderer::detach() {
    if (mpvContext_) {
        // mpv frees its GL objects: our context must be current.
        makeCurrent();
        mpv_render_context_free(mpvContext_);
        mpvContext_ = nullptr;
        context_->doneCurrent();
    }
    mpv_ = nullptr;
}

void OpenGLRenderer::onUpdate(void* context) {
    auto* self = static_cast<OpenGLRenderer*>(context);
    // pending_ coalesces updates. Only the first callback since the last renderPending queues a
    // call, and further callbacks are absorbed until that call clears the flag on this object's
    // thread.
    if (!self->pending_.exchange(true))
        QMetaObject::invokeMethod(
            self, [self] { self->renderPending(); }, Qt::QueuedConnection);
}

void OpenGLRenderer::setVideoSize(const QSize& size) {
    videoSize_ = size;
}

void OpenGLRenderer::renderPending() {
    pending_ = false;
    if (!mpvContext_ || !(mpv_render_context_update(mpvContext_) & MPV_RENDER_UPDATE_FRAME))
        return;
    QSize size = videoSize_;
    // The display size is read from mpv only while videoSize_ is empty; after that it is cached,
    // and setVideoSize with an empty size makes it be read again.
    if (size.isEmpty()) {
        int64_t w = 0, h = 0;
        mpv_get_property(mpv_, "dwidth", MPV_FORMAT_INT64, &w);
        mpv_get_property(mpv_, "dheight", MPV_FORMAT_INT64, &h);
        // mpv turns a rotated clip while it renders, but its display size is the unturned one:
        // the picture is rendered at the turned size, so that it fills the texture.
        int64_t degrees = 0;
        mpv_get_property(mpv_, "video-out-params/rotate", MPV_FORMAT_INT64, &degrees);
        size = videoSize_ = turnedSize(QSize(int(w), int(h)), quarterTurns(int(degrees % 360)));
    }
    // Sizes that are empty or above 16384 on either side are skipped without rendering. pending_
    // is already clear, so the next mpv update tries again.
    if (size.isEmpty() || size.width() > 16384 || size.height() > 16384 || !makeCurrent())
        return;
    // The FBO is made again only when the size changes, which replaces the texture that the views
    // sample.
    if (!fbo_ || fbo_->size() != size)
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(size);
    mpv_opengl_fbo target{int(fbo_->handle()), size.width(), size.height(), 0};
    int flip = 1;  // the usual OpenGL order: the first row is the bottom
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target}, {MPV_RENDER_PARAM_FLIP_Y, &flip}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    const bool rendered = mpv_render_context_render(mpvContext_, params) >= 0;
    // The views' contexts sample the texture next: it must be complete.
    context_->functions()->glFinish();
    context_->doneCurrent();
    if (!rendered)
        return;
    size_ = size;
    // renderedFrames_ lets texture() and currentFrame() tell "no frame yet" apart from a stale
    // frame.
    ++renderedFrames_;
    for (const QPointer<QWidget>& view : views_)
        if (view && view->isVisible())
            if (auto* surface = view->findChild<QOpenGLWidget*>(QString::fromLatin1(kSurfaceName),
                                                                Qt::FindDirectChildrenOnly))
                surface->update();
    emit frameChanged();
}

// Returns 0 until a frame has been rendered, so paintGL draws black instead of an uninitialised
// FBO.
unsigned OpenGLRenderer::texture() const {
    return fbo_ && renderedFrames_ > 0 ? fbo_->texture() : 0;
}

const QImage& OpenGLRenderer::currentFrame() const {
    // The image is read back lazily, at most once per rendered frame; between frames the cached
    // image is returned, and it stays empty before the first frame.
    if (fbo_ && renderedFrames_ > 0 && readBackFrame_ != renderedFrames_ && makeCurrent()) {
        readBack_ = fbo_->toImage(true).convertToFormat(QImage::Format_RGB32);
        readBackFrame_ = renderedFrames_;
        context_->doneCurrent();
    }
    return readBack_;
}

bool OpenGLRenderer::attachView(QWidget* view) {
    // A view already attached is not given a second surface widget.
    if (views_.contains(view))
        return true;
    views_.append(view);
    new FrameTextureWidget(*this, view);
    placeSurface(view);
    view->installEventFilter(this);
    // The window is filtered too, because moving or resizing it changes which part of the view is
    // visible.
    view->window()->installEventFilter(this);
    return true;
}

void OpenGLRenderer::detachView(QWidget* view) {
    views_.removeAll(view);
    // Entries for views that have been destroyed are pruned here as well.
    views_.removeAll(nullptr);
    view->removeEventFilter(this);
    delete view->findChild<QOpenGLWidget*>(QString::fromLatin1(kSurfaceName), Qt::FindDirectChildrenOnly);
}

bool OpenGLRenderer::drawView(QWidget* view, QPainter& painter, const QRegion& exposed) {
    // The surface widget covers what the window shows of the view; nothing to read back here.
    Q_UNUSED(view);
    // Only black is painted under the surface widget, and drawing always reports success.
    painter.fillRect(exposed.boundingRect(), Qt::black);
    return true;
}

bool OpenGLRenderer::eventFilter(QObject* watched, QEvent* event) {
    // A resize or move of a view, or of its window, places that view's surface again; the event is
    // still passed on.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
        for (const QPointer<QWidget>& view : views_)
            if (view && (view == watched || view->window() == watched))
                placeSurface(view);
    return VideoRenderer::eventFilter(watched, event);
}

void OpenGLRenderer::placeSurface(QWidget* view) {
    auto* surface = view->findChild<QOpenGLWidget*>(QString::fromLatin1(kSurfaceName), Qt::FindDirectChildrenOnly);
    if (!surface)
        return;
    QWidget* window = view->window();
    const QPoint offset = view->mapTo(window, QPoint(0, 0));
    // Example: a view 3840 wide at offset (-1920,0) in a window 1920 wide has visible part
    // (0,0,1920,1080), which becomes (1920,0,1920,1080) in the view's coordinates.
    const QRect visible = QRect(offset, view->size()) & window->rect();
    surface->setGeometry(visible.isEmpty() ? QRect() : visible.translated(-offset));
}

std::unique_ptr<VideoRenderer> makeVideoRenderer() {
    // TAVVEL_RENDERER set to "software" forces the software renderer, and "opengl" keeps OpenGL
    // even on a CPU rasterizer; any other value leaves the choice automatic.
    const QByteArray forced = qgetenv("TAVVEL_RENDERER").trimmed().toLower();
    if (forced == "software") {
        platform::logLine(QStringLiteral("video renderer: software (TAVVEL_RENDERER=software)"));
        return makeSoftwareRenderer();
    }
    QString why;
    std::unique_ptr<OpenGLRenderer> gl = OpenGLRenderer::create(&why);
    if (!gl) {
        platform::logLine(QStringLiteral("video renderer: software (%1)").arg(why));
        return makeSoftwareRenderer();
    }
    // A context that works but is drawn by the CPU is dropped in favour of the software renderer
    // unless OpenGL was asked for.
    if (forced != "opengl" && OpenGLRenderer::isSoftwareRasterizer(gl->glRenderer())) {
        platform::logLine(QStringLiteral("video renderer: software (OpenGL is %1, drawn by the CPU; "
                                         "TAVVEL_RENDERER=opengl forces it)")
                              .arg(gl->glRenderer()));
        return makeSoftwareRenderer();
    }
    platform::logLine(QStringLiteral("video renderer: opengl (%1)").arg(gl->glRenderer()));
    return gl;
}
