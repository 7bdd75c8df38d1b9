#pragma once
// The main program's library screen (real list, detail pane and import) over the library the
// slow-disk rig makes ("first" playing, "second" beside it), and the user's steps on it: a video
// chosen in the list and set as wallpaper, three clips imported. The window files child and the
// slow-disk bench take the same steps.
#include "MainWindow/detailpane/VideoDetailView.h"
#include "MainWindow/library/VideoLibraryViewController.h"
#include "MainWindow/locallibrary/LocalLibraryViewModel.h"
#include "views/ButtonWithHoverBackGround.h"

#include <QDir>
#include <QLabel>
#include <QTest>

struct LibraryScreen {
    LibraryScreen() : model(*library.localLibraryViewModel()), pane(*library.detailView()) {
        library.view()->resize(1200, 800);
        library.view()->show();
    }
    // Shown with the playing video selected: a later selection is the user's alone.
    bool shown() const { return model.videoCount() == 2 && pane.titleLabel->text() == QStringLiteral("First"); }
    // A click on the second row, as the user's: the selection reports it to the detail pane.
    void chooseSecond() {
        WQCollectionView& list = *library.collectionView();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(1, 0)).center());
    }
    bool paneShowsSecond() const {
        return pane.titleLabel->text() == QStringLiteral("Second") &&
               pane.downloadButton->text() == QStringLiteral("Set as Wallpaper");
    }
    static QList<QUrl> threeClips() {
        QList<QUrl> clips;
        for (const char* name : {"clip_640x360.webm", "clip_1366x768.mov", "clip_1280x720.mp4"})
            clips << QUrl::fromLocalFile(QDir(QStringLiteral(TAVVEL_TEST_VIDEOS_DIR)).filePath(QLatin1String(name)));
        return clips;
    }

    VideoLibraryViewController library{MainParts::make()};
    LocalLibraryViewModel& model;
    VideoDetailView& pane;
};
