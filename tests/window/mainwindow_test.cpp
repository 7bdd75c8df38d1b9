// The main window as the program's start-up makes it: its parts, the content cell and the left
// bar, the title buttons, the QR-code window, the settings window that drives the login item,
// and the guide from the menu.
#include "MainWindow/startup/AppDelegate.h"
#include "MainWindow/pages/ConfigWindowController.h"
#include "MainWindow/window/MainWindowController.h"
#include "MainWindow/pages/NewFeaturesViewControlller.h"
#include "MainWindow/window/QRCodeController.h"
#include "MainWindow/locallibrary/ProgressWindow.h"
#include "MainWindow/pages/AboutViewController.h"
#include "MainWindow/library/VideoLibraryViewController.h"
#include "MainWindow/pages/FeedbackWindowController.h"
#include "MainWindow/window/PreviewVideoWindow.h"
#include "MainWindow/window/LeftMenuBar.h"
#include "MainWindow/window/LeftMenuCell.h"
#include "MainWindow/locallibrary/NowPlayingView.h"
#include "MainWindow/locallibrary/PlayerBarView.h"
#include "shared/LocalVideoDBManager.h"
#include "pages/PagesSupport.h"
#include "support/MainWindowTestSupport.h"
#include "MainWindowRig.h"
#include "platform/AppLauncher.h"
#include "platform/DefaultsSuite.h"
#include "platform/LoginItem.h"
#include "shared/AppInfo.h"
#include "shared/Preferences.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <sys/mount.h>

using namespace mainwindowtest;
using testsupport::shownWindows;

TEST(MainWindow, PartsKeyboardReachAndTitleButtons) {
    ASSERT_TRUE(kEnvironment);
    QMainWindow* window = controller().window();
    EXPECT_TRUE(window->isVisible());
    for (const char* name :
         {"searchField", "leftMenuBar", "videoLibraryView", "aboutView", "webSite", "mobileApp", "help", "setting"})
        EXPECT_TRUE(window->findChild<QWidget*>(QString::fromLatin1(name))) << name;
    for (QAbstractButton* button :
         {controller().webSite(), controller().mobileApp(), controller().help(), controller().setting()}) {
        EXPECT_FALSE(button->accessibleName().isEmpty());
        EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus) << button->objectName().toStdString();
    }
    EXPECT_FALSE(controller().searchField()->accessibleName().isEmpty());
    // Reached by Tab, but never the initial focus, or the suggestion popup would open at launch.
    EXPECT_TRUE(controller().searchField()->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(controller().searchField()->hasFocus());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    // Both content views share one cell, the about page second.
    EXPECT_EQ(controller().contentViews()[0]->parentWidget(), controller().contentViews()[1]->parentWidget());
    EXPECT_EQ(controller().contentViews()[1]->objectName(), "aboutView");

    // The title buttons open their pages; the mobile-app button shows one QR-code window, the
    // same one the second time, and opens no page.
    testsupport::OpenedUrls recorder;
    controller().webSite()->click();
    controller().help()->click();
    QWidget* qr = controller().qrC().window();
    for (int i = 0; i < 2; ++i) {
        controller().mobileApp()->click();
        EXPECT_EQ(controller().qrC().window(), qr);
        EXPECT_TRUE(qr->isVisible());
        qr->close();
    }
    const QLabel* picture = qr->findChild<QLabel*>(QStringLiteral("qrCodePicture"));
    ASSERT_TRUE(picture);
    EXPECT_FALSE(picture->pixmap().isNull());
    EXPECT_EQ(recorder.urls, (QList<QUrl>{AppInfo::website(), AppInfo::helpPage()}));
}

TEST(MainWindow, ShowsOneContentViewByIndexOrLeftBarClick) {
    controller().showWindow();
    const auto& views = controller().contentViews();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_TRUE(views[0]->isVisible());  // the library screen first
    EXPECT_FALSE(views[1]->isVisible());
    auto* bar = controller().window()->findChild<LeftMenuBar*>(QStringLiteral("leftMenuBar"));
    ASSERT_TRUE(bar);
    const struct {
        int index;
        bool click, library, about;
    } cases[] = {{1, true, false, true},  {0, true, true, false},   {1, false, false, true},   {0, false, true, false},
                 {1, false, false, true}, {2, false, false, false}, {-1, false, false, false}, {0, false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << (c.click ? " clicked" : ""));
        if (c.click)
            QTest::mouseClick(bar->cellList[c.index], Qt::LeftButton);
        else
            controller().showContent(c.index);
        EXPECT_EQ(views[0]->isVisible(), c.library);
        EXPECT_EQ(views[1]->isVisible(), c.about);
    }
}

TEST(MainWindow, OneSettingsWindowIsTheLoginItemAndTheMenuOpensTheGuide) {
    // Made on first use, centred on the main window, the same one the second time.
    delegate().showPreferences();
    ConfigWindowController* config = controller().configWindowController();
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->window()->isVisible());
    const QPoint centre = controller().window()->frameGeometry().center();
    EXPECT_LE((config->window()->frameGeometry().center() - centre).manhattanLength(), 2);
    config->window()->close();
    delegate().showPreferences();
    EXPECT_EQ(controller().configWindowController(), config);
    EXPECT_TRUE(config->window()->isVisible());

    // The check box is the login item: on writes the autostart entry, off removes it.
    ASSERT_TRUE(config->autoStartCheckBox->isChecked());
    clickBox(config->autoStartCheckBox);
    EXPECT_FALSE(Preferences::shared().autolaunch());
    clickBox(config->autoStartCheckBox);
    EXPECT_TRUE(QFile::exists(autostartEntry()));
    clickBox(config->autoStartCheckBox);
    EXPECT_FALSE(QFile::exists(autostartEntry()));
    config->window()->close();

    // The menu's "What's New..." opens the guide, with our seven pages before any guide reply.
    auto* action = controller().window()->findChild<QAction*>(QStringLiteral("newFeaturesAction"));
    ASSERT_TRUE(action);
    action->trigger();
    NewFeaturesViewControlller* guide = controller().newFeaturesViewController();
    ASSERT_TRUE(guide);
    EXPECT_TRUE(guide->window()->isVisible());
    EXPECT_EQ(guide->collectionView()->model()->rowCount(), 7);
    guide->window()->close();
}

TEST(MainWindow, ReopenShowsAClosedOrMinimizedWindowAndTheSettingsComeCentredEachTime) {
    QMainWindow* window = controller().window();
    struct Case {
        const char* name;
        std::function<void()> putAway;
    } cases[] = {
        {"closed", [&] { window->close(); }},
        {"minimized", [&] { window->showMinimized(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller().showWindow();
        c.putAway();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible() || window->isMinimized(); }));
        delegate().applicationShouldHandleReopen();  // a second start, or the player's "Main Window"
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isMinimized());
    }

    // The settings window is centred on the main window at every opening, wherever it was left.
    for (QPoint mainAt : {QPoint(40, 30), QPoint(300, 200)}) {
        window->move(mainAt);
        delegate().showPreferences();
        QWidget* settings = controller().configWindowController()->window();
        ASSERT_TRUE(settings->isVisible());
        EXPECT_LE((settings->frameGeometry().center() - window->frameGeometry().center()).manhattanLength(), 2)
            << mainAt.x();
        settings->move(settings->pos() + QPoint(150, 90));
        settings->close();
    }
}

// Every dialog of the main window is its dialog (over it, no taskbar entry, no minimise or
// maximise), stands centred on it, inside the screen, and Escape and Ctrl+W close it.
TEST(MainWindow, DialogsAreTransientCentredAndCloseOnEscape) {
    ASSERT_TRUE(kEnvironment);
    QMainWindow* window = controller().window();
    window->move(QPoint(2000, 100));
    std::function<void()> closeProgress;
    const struct {
        const char* name;
        std::function<QWidget*()> open;
    } dialogs[] = {
        {"settings",
         [] {
             delegate().showPreferences();
             return controller().configWindowController()->window();
         }},
        {"feedback",
         [] {
             controller().aboutViewController().feedbackButtonAction();
             return controller().aboutViewController().feedback()->window();
         }},
        {"QR code",
         [] {
             controller().mobileApp()->click();
             return controller().qrC().window();
         }},
        {"what's new",
         [] {
             // The guide, or the alert that there is nothing new (the service gives no pages here).
             controller().showNewFeatures();
             QWidget* guide = controller().newFeaturesViewController()->window();
             if (guide->isVisible())
                 return guide;
             const auto alert = shownWindows("noNewFeaturesAlert");
             return alert.empty() ? nullptr : alert.front();
         }},
        {"import progress",
         [&] {
             closeProgress = importWindowHooks(controller().videoLibraryViewController()->view(), {})
                                 .showProgressWindow();
             // The one just shown: the one closed before goes later.
             const auto progress = shownWindows("progressWindow");
             return progress.empty() ? nullptr : progress.front();
         }},
    };
    const QRect area = window->screen()->availableGeometry();
    for (const auto& dialog : dialogs) {
        for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
            SCOPED_TRACE(std::string(dialog.name) + " " + keys.toString().toStdString());
            QPointer<QWidget> shown = dialog.open();
            ASSERT_TRUE(shown);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
            EXPECT_TRUE(shown->isWindow());
            EXPECT_EQ(shown->windowType(), Qt::Dialog);
            EXPECT_EQ(shown->parentWidget() ? shown->parentWidget()->window() : nullptr, window);
            EXPECT_FALSE(shown->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
            EXPECT_LE((shown->frameGeometry().center() - window->frameGeometry().center()).manhattanLength(), 4);
            EXPECT_TRUE(area.contains(shown->frameGeometry()));
            QTest::keySequence(shown, keys);
            EXPECT_TRUE(!shown || !shown->isVisible()) << "still open";
        }
    }
    closeProgress();
}

// With the settings folder read-only (writes refused for real, reads as before), every choice is
// told, the strip keeps naming the video the wallpaper plays, and the notices go once the
// changes are written.
TEST(MainWindow, EachRefusedSettingsChangeIsToldAndTheStripShowsTheWallpapersVideo) {
    delegate();
    testsupport::actAsMainProgram();
    for (const auto& [sign, title] : {std::pair{"wallA", "Sunrise"}, {"wallB", "Harbour"}, {"wallC", "Meadow"}}) {
        VideoDetail video = testsupport::video(QString::fromLatin1(sign), QString::fromLatin1(title));
        video.url = QStringLiteral("file:///nowhere/%1.mp4").arg(video.sign);
        LocalVideoDBManager::shared().insertVideo(video);
    }
    Preferences& settings = Preferences::shared();
    settings.setIsOpenPlayer(true);
    PlayerBarView::playVideo(settings, QStringLiteral("wallA"));
    ASSERT_TRUE(settings.flush());
    const auto* strip = controller().window()->findChild<NowPlayingView*>(QStringLiteral("nowPlayingView"));
    ASSERT_TRUE(strip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->titleText() == "Sunrise"; }, 5000))
        << strip->titleText().toStdString();

    const QByteArray folder = QFile::encodeName(QFileInfo(Preferences::sharedDefaults().filePath()).absolutePath());
    if (::mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount here";
    auto unmount = qScopeGuard([&] { ::umount2(folder.constData(), MNT_DETACH); });
    ASSERT_EQ(::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    const auto notices = [] { return shownWindows("settingsNotWrittenAlert"); };
    size_t chosen = 0;
    for (const char* sign : {"wallB", "wallC"}) {
        SCOPED_TRACE(sign);
        PlayerBarView::playVideo(settings, QString::fromLatin1(sign));
        ++chosen;
        ASSERT_TRUE(QTest::qWaitFor([&] { return notices().size() == chosen; }, 10000)) << notices().size();
        for (QWidget* notice : notices()) {
            const QString text = qobject_cast<QMessageBox*>(notice)->text();
            EXPECT_TRUE(text.endsWith(
                "The change waits until there is room; until then the wallpaper keeps playing what it played."))
                << text.toStdString();
        }
        EXPECT_EQ(settings.playingVideoSign(), QString::fromLatin1(sign));
        EXPECT_EQ(settings.wallpaperVideoSign(), QStringLiteral("wallA"));
        EXPECT_EQ(strip->titleText(), "Sunrise");
    }

    unmount.dismiss();  // room again
    ::umount2(folder.constData(), MNT_DETACH);
    EXPECT_TRUE(settings.flush());
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices().empty(); }, 10000)) << notices().size();
    EXPECT_TRUE(QTest::qWaitFor([&] { return strip->titleText() == "Meadow"; }, 10000))
        << strip->titleText().toStdString();
    EXPECT_EQ(settings.wallpaperVideoSign(), QStringLiteral("wallC"));
}
