// window_files_child: the library screen of the main program (real list, detail pane and
// import) over the library the test made: a video chosen, then three clips imported. Each step
// starts with a line "step <name>" in FILE_RULES_LOG, written by this (main) thread, so
// the shim's lines that follow it are this thread's file calls during that step.
#include "LibraryScreen.h"
#include "platform/AppLauncher.h"
#include "platform/Bundle.h"
#include "shared/LocalVideoDBManager.h"
#include "shared/Preferences.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <functional>

namespace {
void step(const char* name) {
    QFile log(qEnvironmentVariable("FILE_RULES_LOG"));
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(QByteArray("step ") + name + '\n');
}

bool waitFor(const char* what, const std::function<bool()>& done) {
    if (QTest::qWaitFor(done, 60000))
        return true;
    std::fprintf(stderr, "window_files_child: no %s\n", what);
    return false;
}
}  // namespace

int main(int argc, char** argv) {
    platform::setMainBundle(
        {QStringLiteral("1.0.0"), QStringLiteral("1"), QString::fromLatin1(platform::kMainAppIdentifier)});
    QApplication app(argc, argv);
    step("start");
    // Looked at here on purpose: the test sees that the shim writes this thread's calls down.
    QFileInfo::exists(LocalVideoDBManager::defaultPath());

    LibraryScreen screen;
    if (!waitFor("list of two", [&] { return screen.shown(); }))
        return 1;

    step("choice");
    screen.chooseSecond();
    if (!waitFor("detail pane of the chosen video", [&] { return screen.paneShowsSecond(); })) {
        std::fprintf(stderr, "shown: %s, %s\n", qPrintable(screen.pane.titleLabel->text()),
                     qPrintable(screen.pane.downloadButton->text()));
        return 1;
    }
    screen.pane.downloadButton->click();
    if (!waitFor("choice in the settings",
                 [&] { return Preferences::shared().playingVideoSign() == QStringLiteral("second"); }))
        return 1;

    step("import");
    screen.model.importVideos(LibraryScreen::threeClips());
    if (!waitFor("list of five", [&] { return screen.model.videoCount() == 5; }))
        return 1;
    step("end");
    std::printf("window files: done\n");
    return 0;
}
