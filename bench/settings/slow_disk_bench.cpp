// One round of the slow-disk figures, in folders the caller set up (XDG_DATA_HOME on a slow
// FUSE pass-through, or on the plain disk as the baseline): this process is the window, with
// its real library screen, the real desktop player runs beside it. Prints, per step (a pause
// and a play from the settings, a video chosen in the list and set as wallpaper, three clips
// imported), "step <name> <window longest block ms> <player longest wait ms> <ms until done>".
// The window's thread is sampled every 5 ms; the player logs its drawing thread's waits.
#include "player/HelperRig.h"
#include "reliability/LibraryScreen.h"
#include "shared/LocalVideoDBManager.h"

#include <QApplication>
#include <QDateTime>
#include <atomic>
#include <cstdio>
#include <functional>

int main(int argc, char** argv) {
    platform::setMainBundle(
        {QStringLiteral("1.0.0"), QStringLiteral("1"), QString::fromLatin1(platform::kMainAppIdentifier)});
    QApplication app(argc, argv);
    QDir().mkpath(diskrig::settingsFolder());
    diskrig::prepareLibraryAndSettings(diskrig::settingsFolder());
    // A disk that cannot take the library (no hard links, say) would leave the player waiting
    // for a video that is not there.
    if (const size_t rows = LocalVideoDBManager(LocalVideoDBManager::defaultPath()).allVideos().size(); rows != 2) {
        std::fprintf(stderr, "the library was not written on this disk (%zu rows)\n", rows);
        return 1;
    }
    const QString waitLog = QDir(qEnvironmentVariable("TAVVEL_BENCH_PLAIN_DIR"))
                                .filePath(QStringLiteral("player.wait"));
    // The player's start reads the slow folder many times over: an hour at most.
    const int startCapMs = 3600000;
    diskrig::Player player(waitLog);
    if (!player.waitForLine("playing first", startCapMs)) {
        std::fprintf(stderr, "the player did not start: %s\n", player.output().constData());
        return 1;
    }
    Preferences& settings = Preferences::shared();
    LibraryScreen screen;
    if (!QTest::qWaitFor([&] { return screen.shown(); }, startCapMs)) {
        std::fprintf(stderr, "the list did not show the library\n");
        return 1;
    }
    diskrig::Heartbeat heartbeat;
    QTest::qWait(2000);  // the player's start-up settles

    // A step ends when `done` holds, or (without one) after `capMs`: pause and play show no sign
    // of their own in the player, so they get a window long enough for the write and its read.
    const int window = qEnvironmentVariableIntValue("TAVVEL_BENCH_STEP_MS");
    const auto step = [&](const char* name, const std::function<void()>& act, const std::function<bool()>& done,
                          int capMs = 1800000) {
        heartbeat.start(5);
        const qint64 since = QDateTime::currentMSecsSinceEpoch();
        QElapsedTimer took;
        took.start();
        act();
        bool finished = true;
        if (done)
            finished = QTest::qWaitFor(done, capMs);
        else
            QTest::qWait(capMs);
        const qint64 ms = took.elapsed();
        QTest::qWait(1000);  // what the other side does with it
        std::printf("step %s %lld %lld %lld%s\n", name, qint64(heartbeat.longest()), player.longestWaitSince(since), ms,
                    finished ? "" : " unfinished");
        std::fflush(stdout);
    };
    step(
        "pause", [&] { settings.setIsPlaying(false); }, {}, window);
    step(
        "play", [&] { settings.setIsPlaying(true); }, {}, window);
    // Chosen in the list, shown in the detail pane, set as wallpaper from there.
    bool clicked = false;
    step(
        "choice", [&] { screen.chooseSecond(); },
        [&] {
            if (!clicked && screen.paneShowsSecond()) {
                clicked = true;
                screen.pane.downloadButton->click();
            }
            return clicked && player.waitForLine("playing second", 10);
        });
    std::atomic<bool> imported = false;  // set on the batch's worker
    step(
        "import", [&] { screen.model.importVideos(LibraryScreen::threeClips(), [&imported] { imported = true; }); },
        [&] { return imported && screen.model.videoCount() == 5; });
    return 0;
}
