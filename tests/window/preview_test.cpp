// The preview window of a video: placed on the screen and reused; the catalogue's H.264/AAC MP4,
// fetched over HTTP from the service stand-in, plays by itself in it (libmpv, the desktop
// player's code), the window saying so while it loads; an address that fails names its cause;
// each address gets a player of its own, dropped when the window closes (Escape too).
#include "MainWindow/window/PreviewVideoWindow.h"
#include "MainWindowRig.h"
#include "playback/MpvPlayer.h"
#include "support/FileServing.h"
#include "support/MainWindowTestSupport.h"
#include "support/ServiceStandIn.h"
#include "views/PlayerView.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>

using namespace mainwindowtest;

namespace {
// The stand-in serving the test clips (with ranges, as a web server does) under /files/.
struct Catalogue {
    testsupport::ServiceStandIn standIn;
    std::unique_ptr<testsupport::FileServing> files;
    Catalogue() {
        EXPECT_TRUE(standIn.start());
        files = std::make_unique<testsupport::FileServing>(standIn);
        for (const char* clip : {"clip_1280x720.mp4", "audio_only.mp4", "truncated.mp4"})
            files->addFile(QString::fromLatin1(clip), testsupport::testVideo(QString::fromLatin1(clip)));
    }
    QUrl url(const char* name) const { return QUrl(files->url(QString::fromLatin1(name))); }
};

bool mpvLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libmpv.so");
}

QImage picture(PreviewVideoWindow& window) {
    return window.grab().toImage();
}

bool statusShows(const PreviewVideoWindow& window, const QString& start) {
    return window.statusLabel()->isVisible() && window.statusLabel()->text().startsWith(start);
}
}  // namespace

TEST(PreviewWindow, PlacedReusedAndEmptiedOnClose) {
    ASSERT_TRUE(kEnvironment);
    controller().showWindow();
    Catalogue catalogue;

    // The only screen stands right of the origin and below it: the window lands inside it.
    const QRect area = QGuiApplication::screens().first()->availableGeometry();
    EXPECT_EQ(PreviewVideoWindow::centeredOrigin(QRect(1920, 32, 1600, 868), QSize(800, 450)), QPoint(2320, 241));
    controller().showPreviewWindow(catalogue.url("clip_1280x720.mp4"));
    PreviewVideoWindow& preview = controller().webViewWindow();
    EXPECT_EQ(preview.size(), QSize(800, 450));
    EXPECT_TRUE(area.contains(preview.frameGeometry()));
    EXPECT_EQ(area.topLeft(), QPoint(1920, 40)) << "the screen of the configuration";
    EXPECT_EQ(preview.pos(), PreviewVideoWindow::centeredOrigin(area, preview.size()));
    // Close button only.
    EXPECT_FALSE(preview.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(preview.windowFlags() & Qt::WindowCloseButtonHint);
    QPointer<MpvPlayer> first = preview.player();
    QPointer<PlayerView> firstView = preview.playerView();
    ASSERT_TRUE(first && firstView);
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("clip_1280x720.mp4")) << "no title given: the file's name";

    // A second address while shown: the same window, at the same place, a new player.
    const QPoint place = preview.pos();
    controller().showPreviewWindow(catalogue.url("clip_1280x720.mp4"), QRect(), QStringLiteral("Harbour at dusk"));
    EXPECT_EQ(&controller().webViewWindow(), &preview);
    EXPECT_EQ(preview.pos(), place);
    EXPECT_FALSE(first);
    EXPECT_FALSE(firstView);
    ASSERT_TRUE(preview.player());
    EXPECT_EQ(preview.findChildren<PlayerView*>().size(), 1);
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Harbour at dusk"));

    // Closing drops the player and its view; the next preview reuses the window.
    preview.close();
    EXPECT_FALSE(preview.player());
    EXPECT_TRUE(preview.findChildren<PlayerView*>().isEmpty());
    controller().showPreviewWindow(catalogue.url("clip_1280x720.mp4"), QRect(100, 100, 800, 450));
    EXPECT_EQ(&controller().webViewWindow(), &preview);
    EXPECT_TRUE(preview.isVisible());
    EXPECT_TRUE(preview.player());
    preview.close();
}

// What cannot be played says why in the window, instead of a black picture. The catalogue's kind
// of video (H.264 with AAC sound, over HTTP) then plays in the same window at once, no click, with
// nothing of the failure left: the window says it loads, then the picture moves and the sound is
// decoded. Escape closes it.
TEST(PreviewWindow, FailuresNameTheirCauseThenTheCataloguesVideoPlaysByItselfAndEscapeCloses) {
    ASSERT_TRUE(kEnvironment);
    Catalogue catalogue;
    const struct {
        const char* name;
        const char* cause;
    } cases[] = {
        {"missing.mp4", "Failed to open"},     // the server has no such file
        {"audio_only.mp4", "no video track"},  // sound alone
        {"truncated.mp4", "moov atom"},        // a file cut short: its index is missing
    };
    PreviewVideoWindow& preview = controller().webViewWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller().showPreviewWindow(catalogue.url(c.name));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return statusShows(preview, QStringLiteral("The video cannot be played: ")); }, 30000))
            << preview.statusLabel()->text().toStdString();
        const QString cause = preview.statusLabel()->text().mid(QStringLiteral("The video cannot be played: ").size());
        EXPECT_FALSE(cause.isEmpty());
        EXPECT_TRUE(cause.contains(QString::fromLatin1(c.cause))) << cause.toStdString();
        EXPECT_TRUE(preview.findChildren<PlayerView*>().isEmpty()) << "no black picture over the text";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !preview.player(); }, 5000)) << "the failed player stays";
        EXPECT_TRUE(preview.isVisible());
    }

    controller().showPreviewWindow(catalogue.url("clip_1280x720.mp4"), QRect(), QStringLiteral("Harbour at dusk"));
    EXPECT_TRUE(mpvLoaded());
    EXPECT_TRUE(statusShows(preview, QStringLiteral("Loading the video…")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview.statusLabel()->isVisible(); }, 30000))
        << preview.statusLabel()->text().toStdString();
    ASSERT_TRUE(preview.player());
    EXPECT_TRUE(preview.player()->isPlaying());
    EXPECT_TRUE(preview.player()->decodesSound());
    // Three different pictures, one after the other, from the first frame on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.player()->renderer()->renderedFrames() > 0; }, 10000));
    QImage shown = picture(preview);
    for (int change = 1; change <= 2; ++change) {
        const QImage before = shown;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (shown = picture(preview)) != before; }, 10000))
            << "the picture stands still after change " << change - 1;
    }

    QTest::keyClick(&preview, Qt::Key_Escape);
    EXPECT_FALSE(preview.isVisible());
    EXPECT_FALSE(preview.player());
}
