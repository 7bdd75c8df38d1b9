// On a real X server (Xvfb, one screen): the wallpaper window has the desktop window type and
// covers the screen, and the root window shows the video.
#include "VideoClips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {
bool haveX11Tools() {
    for (const char* tool : {"Xvfb", "xprop", "xwininfo", "import", "ffmpeg"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    return true;
}

// Runs `command` on an X server of its own (Xvfb with `server` options), `extra` added to this
// process's environment; `output`: what it printed. False when it did not end.
bool onXvfb(const QString& server, const QStringList& command, QString* output, const QProcessEnvironment& extra = {}) {
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    run.setProcessEnvironment(env);
    run.start(QStringLiteral("bash"), QStringList{QStringLiteral(XVFB_RUN), QStringLiteral("-s"), server} + command);
    const bool finished = run.waitForFinished(90000);
    *output = QString::fromUtf8(run.readAll());
    return finished;
}

// Shows `clip` as the wallpaper on an Xvfb screen of `screen` ("800x600") and leaves in `dir`
// what x11_check.sh records of it.
bool showOnScreen(const QString& clip, const QString& screen, const QString& dir, QString* output,
                  const QString& serverOptions = {}, bool cover = false) {
    QProcessEnvironment env;
    if (cover)
        env.insert(QStringLiteral("COVER"), QStringLiteral("1"));
    return onXvfb(QStringLiteral("-screen 0 %1x24 %2").arg(screen, serverOptions),
                  {QStringLiteral(X11_CHECK_SCRIPT), QStringLiteral(X11_CHILD), clip, dir}, output, env);
}

QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
}  // namespace

TEST(X11Wallpaper, DesktopWindowTypeScreenGeometryAndVideoOnTheRootWindow) {
    if (!haveX11Tools())
        GTEST_SKIP() << "Xvfb, the X tools or ffmpeg are missing";
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(playertest::makeClip(clip, QStringLiteral("640x360"), 10));
    QString output;
    ASSERT_TRUE(showOnScreen(clip, QStringLiteral("800x600"), dir.path(), &output));
    const auto read = [&](const char* name) { return readText(dir.filePath(QString::fromLatin1(name))); };
    const QString xprop = read("xprop.txt");
    ASSERT_FALSE(xprop.isEmpty()) << output.toStdString() << read("child.err").toStdString();
    EXPECT_TRUE(xprop.contains(QStringLiteral("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DESKTOP")))
        << xprop.toStdString();
    EXPECT_TRUE(xprop.contains(QStringLiteral("_NET_WM_STATE_STICKY"))) << xprop.toStdString();

    const QString info = read("xwininfo.txt");
    for (const char* line :
         {"Absolute upper-left X:\\s+0\\n", "Absolute upper-left Y:\\s+0\\n", "Width:\\s+800\\n", "Height:\\s+600\\n"})
        EXPECT_TRUE(info.contains(QRegularExpression(QLatin1String(line)))) << line << info.toStdString();

    const QImage root(dir.filePath(QStringLiteral("root.png")));
    ASSERT_FALSE(root.isNull());
    EXPECT_EQ(root.size(), QSize(800, 600));
    qint64 lit = 0;
    for (int y = 0; y < root.height(); y += 4)
        for (int x = 0; x < root.width(); x += 4) {
            const QRgb p = root.pixel(x, y);
            if (qRed(p) + qGreen(p) + qBlue(p) > 60)
                ++lit;
        }
    EXPECT_GT(double(lit) / ((root.width() / 4) * (root.height() / 4)), 0.5);
}

// A screen that is not the clip's size shows the aspect fill of the frame (the overflow cut, no
// seam, no black edge) as FFmpeg's own bilinear scale makes it; the X server scales it, over a
// child window of the wallpaper's, except at the clip's own size and at reductions by half or
// more, where the picture is made at the screen's size on our side.
TEST(X11Wallpaper, ScreensOfOtherSizesShowTheFrameFillingThemAsFFmpegScalesIt) {
    if (!haveX11Tools())
        GTEST_SKIP() << "Xvfb, the X tools or ffmpeg are missing";
    QTemporaryDir dir;
    // A still picture, smooth (no colour edge, where the conversions of chroma differ) with
    // detail everywhere, so a shifted or stretched picture differs widely, and a seam or a black
    // edge shows in its row or column.
    const QString still = dir.filePath(QStringLiteral("still.png")), clip = dir.filePath(QStringLiteral("still.mp4"));
    ASSERT_TRUE(
        playertest::runFfmpeg(QStringLiteral("-f lavfi -i \"nullsrc=s=640x360,format=gbrp,geq=r='128+100*sin(X/9)':"
                                             "g='128+100*cos(Y/7)':b='(X+2*Y)/5'\" -frames:v 1 \"%1\"")
                                  .arg(still)));
    ASSERT_TRUE(playertest::runFfmpeg(
        QStringLiteral("-loop 1 -framerate 30 -t 10 -i \"%1\" -c:v libx264 -preset ultrafast -pix_fmt yuv420p \"%2\"")
            .arg(still, clip)));
    const struct {
        const char* screen;
        bool byServer;
        const char* serverOptions = "";
        bool cover = false;  // paused, then a part covered by another window for a while
    } cases[] = {
        {"480x270", true},   // reduced, the clip's aspect (as 1920x1080 onto 1366x768)
        {"500x400", true},   // reduced, the sides cut
        {"800x600", true},   // enlarged by less than two, the sides cut
        {"1000x450", true},  // enlarged, the top and bottom cut
        {"640x360", false},  // the clip's own size
        {"1280x720", true},  // enlarged twice: blocks, by the server too
        {"300x170", false},  // reduced by more than half: at the screen's size by mpv
        // A server that cannot share memory or cannot scale: scaled on our side, no child window.
        {"800x600", false, "-extension MIT-SHM"},
        {"480x270", false, "-extension RENDER"},
        // Paused, a window over the wallpaper and gone: the part it covered is drawn again.
        {"800x600", true, "", true},
    };
    for (const auto& c : cases) {
        const QString screen = QString::fromLatin1(c.screen);
        const QString out = dir.filePath(screen + QString::fromLatin1(c.serverOptions).remove(u' ') +
                                         (c.cover ? QStringLiteral("covered") : QString()));
        ASSERT_TRUE(QDir().mkpath(out));
        QString output;
        ASSERT_TRUE(showOnScreen(clip, screen, out, &output, QString::fromLatin1(c.serverOptions), c.cover))
            << c.screen;
        const QImage shot(out + QStringLiteral("/root.png"));
        ASSERT_FALSE(shot.isNull()) << c.screen << output.toStdString();
        const QStringList wh = screen.split(u'x');
        const QString reference = out + QStringLiteral("/reference.png");
        ASSERT_TRUE(playertest::runFfmpeg(
            QStringLiteral("-i \"%1\" -frames:v 1 -vf scale=%2:%3:force_original_aspect_ratio=increase:flags=bilinear,"
                           "crop=%2:%3 \"%4\"")
                .arg(clip, wh[0], wh[1], reference)));
        const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shot.size(), expected.size()) << c.screen;
        // The mean difference over the picture, and over each row and column (a seam, a black
        // edge or a row left unwritten shows there), as a share of the full range.
        const int w = shot.width(), h = shot.height();
        std::vector<double> rows(size_t(h), 0.0), columns(size_t(w), 0.0);
        double total = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb a = shot.pixel(x, y), b = expected.pixel(x, y);
                const double d = (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                                  std::abs(qBlue(a) - qBlue(b))) /
                                 (3 * 255.0);
                rows[size_t(y)] += d / w;
                columns[size_t(x)] += d / h;
                total += d / (double(w) * h);
            }
        const auto where = [&] {
            return testing::Message() << c.screen << " " << c.serverOptions << (c.cover ? " covered" : "");
        };
        EXPECT_LT(total, 0.035) << where();
        EXPECT_LT(*std::max_element(rows.begin(), rows.end()), 0.06) << where();
        EXPECT_LT(*std::max_element(columns.begin(), columns.end()), 0.06) << where();
        const QString children = readText(out + QStringLiteral("/children.txt"));
        EXPECT_EQ(children.contains(QStringLiteral("1 child:")), c.byServer) << where() << children.toStdString();
    }
}

TEST(X11Wallpaper, WithoutAWindowManagerItStaysBelowWindowsAndItsIconDocksInALaterTray) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is missing";
    QProcessEnvironment xcb;
    xcb.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QString out;
    onXvfb(QStringLiteral("-screen 0 800x600x24"), {QStringLiteral(X11_LAYER_CHILD)}, &out, xcb);
    const auto match = QRegularExpression(QStringLiteral("order icons=(-?\\d+) wallpaper=(-?\\d+) panel=(-?\\d+)"))
                           .match(out);
    ASSERT_TRUE(match.hasMatch()) << out.toStdString();
    // With the desktop icons hidden: above the icons, below the panel.
    EXPECT_LT(match.captured(1).toInt(), match.captured(2).toInt()) << out.toStdString();
    EXPECT_LT(match.captured(2).toInt(), match.captured(3).toInt()) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("\ndocked"))) << out.toStdString();
}

// Qt keeps a screen's top-left corner in native pixels and scales only its size: the second of
// two screens starts at its native corner whatever the scale, or no desktop is found there.
TEST(X11Wallpaper, ScreensInNativePixelsAtEveryScale) {
    for (const char* factors : {"left=1;right=1", "left=2;right=2", "left=1;right=2", "left=1.5;right=2"}) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=" TWO_SCREENS_JSON));
        env.insert(QStringLiteral("QT_SCREEN_SCALE_FACTORS"), QString::fromLatin1(factors));
        run.setProcessEnvironment(env);
        run.start(QStringLiteral(X11_CHILD), {QStringLiteral("--native")});
        ASSERT_TRUE(run.waitForFinished(30000)) << factors;
        EXPECT_EQ(QString::fromUtf8(run.readAllStandardOutput()), QStringLiteral("0 0 320 240\n320 0 320 240\n"))
            << factors;
    }
}
