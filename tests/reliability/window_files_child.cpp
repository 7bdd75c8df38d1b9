// window_files_child: the library screen of the main program (real list, detail pane and
// import) over the library the test made: a video chosen, then three clips imported. Each step
// starts with a line "step <name>" in FILE_RULES_LOG, written by this (main) thread, so
// the shim's lines that follow it are this thread's file calls during that step.
#include "MainWindow/detailpane/VideoDetailView.h"
#include "views/ButtonWithHoverBackGround.h"
#include "MainWindow/library/VideoLibraryViewController.h"
#include "MainWindow/locallibrary/LocalLibraryViewModel.h"
#include "platform/AppLauncher.h"
#include "platform/Bundle.h"
#include "shared/LocalVideoDBManager.h"
#include "shared/Preferences.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <cstdio>
#include <functional>

namespace {
// A click on the row, as the user's: the selection reports it to the detail pane.
void clickRow(WQCollectionView& list, int row) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(row, 0)).center());
}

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

    VideoLibraryViewController library(MainParts::make());
    library.view()->resize(1200, 800);
    library.view()->show();
    LocalLibraryViewModel& model = *library.localLibraryViewModel();
    VideoDetailView& pane = *library.detailView();
    // Shown with the playing video selected: a later selection is the user's alone.
    if (!waitFor("list of two", [&] { return model.videoCount() == 2 && pane.titleLabel->text() == "First"; }))
        return 1;

    step("choice");
    clickRow(*library.collectionView(), 1);
    if (!waitFor("detail pane of the chosen video", [&] {
            return pane.titleLabel->text() == QStringLiteral("Second") &&
                   pane.downloadButton->text() == QStringLiteral("Set as Wallpaper");
        })) {
        std::fprintf(stderr, "shown: %s, %s\n", qPrintable(pane.titleLabel->text()),
                     qPrintable(pane.downloadButton->text()));
        return 1;
    }
    pane.downloadButton->click();
    if (!waitFor("choice in the settings",
                 [&] { return Preferences::shared().playingVideoSign() == QStringLiteral("second"); }))
        return 1;

    step("import");
    QList<QUrl> clips;
    for (const char* name : {"clip_640x360.webm", "clip_1366x768.mov", "clip_1280x720.mp4"})
        clips << QUrl::fromLocalFile(QDir(QStringLiteral(TAVVEL_TEST_VIDEOS_DIR)).filePath(QLatin1String(name)));
    model.importVideos(clips);
    if (!waitFor("list of five", [&] { return model.videoCount() == 5; }))
        return 1;
    step("end");
    std::printf("window files: done\n");
    return 0;
}
