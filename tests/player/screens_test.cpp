// Two screens showing the same picture (a cloned output): one rectangle, two screens. Each
// screen gets its own wallpaper window, and the arrangement's controls agree with the screens.
#include "PlayerFakes.h"
#include "player/DesktopWallpaperPlatform.h"
#include "player/DesktopWallpaperWindow.h"
#include "player/StatusBarManager.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QMenu>
#include <algorithm>
#include <functional>
#include <QScreen>
#include <QWindow>

namespace {
// Runs before main() makes the application object, so the platform sees the screen file.
const bool kClonedScreens = [] {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + CLONED_SCREENS_JSON);
    return true;
}();
}  // namespace

TEST(Screens, ClonedScreensEachGetTheirOwnWindow) {
    ASSERT_TRUE(kClonedScreens);
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    for (const auto arrangement : {VideoPlayerScreenType::dynamic, VideoPlayerScreenType::lonely}) {
        SCOPED_TRACE(int(arrangement));
        TestLibrary library;
        library.suite.setInteger(PreferencesKey::monitorArrange, qint64(arrangement));
        library.suite.setInteger(PreferencesKey::screenIndex, 1);
        Preferences prefs(library.suite);
        VideoPlayerManager manager(desktopWallpaperPlatform(), prefs, library.db);
        manager.setupWindows();
        QList<QScreen*> shown;
        for (const auto& window : manager.windowList())
            shown.append(static_cast<DesktopWallpaperWindow&>(*window).widget()->windowHandle()->screen());
        const QList<QScreen*> all = QGuiApplication::screens();
        const QScreen* other = all.at(0) == QGuiApplication::primaryScreen() ? all.at(1) : all.at(0);
        if (arrangement == VideoPlayerScreenType::dynamic)
            EXPECT_EQ(QSet<QScreen*>(shown.begin(), shown.end()).size(), 2);
        else
            EXPECT_EQ(shown, QList<QScreen*>{const_cast<QScreen*>(other)});
    }
}

// The stored arrangement, the settings window's choice, the status menu's marks and the screens
// that show the wallpaper agree after every choice, whichever program makes it. The window writes
// only the screen index for a screen and only the arrangement for a radio.
TEST(Screens, SettingsWindowMenuAndScreensAgreeOnTheArrangement) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    TestLibrary library;
    library.suite.setInteger(PreferencesKey::monitorArrange, 1);
    library.suite.setInteger(PreferencesKey::screenIndex, 0);
    library.suite.synchronize();
    Preferences prefs(library.suite);
    VideoPlayerManager manager(desktopWallpaperPlatform(), prefs, library.db);
    manager.setupWindows();
    StatusBarManager menu(prefs, manager);
    menu.buildStatusMenu();

    const auto settingsWindowWrites = [&](const QString& key, qint64 value) {
        platform::DefaultsSuite window(library.suite.filePath());
        window.setInteger(key, value);
        window.synchronize();
        prefs.updateUserDefaultFromDisk();
    };
    const struct {
        const char* step;
        std::function<void()> act;
        qint64 storedArrangement;
        const char* marks;  // "Integration", "Mirror", "Single", then the marked screen item
        QList<int> shownOn;
    } steps[] = {
        {"the window chooses screen 2 in Mirror",
         [&] { settingsWindowWrites(PreferencesKey::screenIndex, 1); },
         1,
         "-M-",
         {0, 1}},
        {"the window's single radio", [&] { settingsWindowWrites(PreferencesKey::monitorArrange, 2); }, 2, "--S2", {1}},
        {"the window chooses screen 1", [&] { settingsWindowWrites(PreferencesKey::screenIndex, 0); }, 2, "--S1", {0}},
        {"the tray's Mirror", [&] { menu.dynamicItem()->trigger(); }, 1, "-M-", {0, 1}},
        {"the tray's screen 2", [&] { menu.lonelyMenu()->actions().at(1)->trigger(); }, 2, "--S2", {1}},
        {"the window's Integration radio",
         [&] { settingsWindowWrites(PreferencesKey::monitorArrange, 0); },
         0,
         "I--",
         {0, 1}},
        {"an unknown arrangement", [&] { settingsWindowWrites(PreferencesKey::monitorArrange, 7); }, 7, "I--", {0, 1}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        ASSERT_TRUE(prefs.flush());
        EXPECT_EQ(platform::DefaultsSuite(library.suite.filePath()).integer(PreferencesKey::monitorArrange),
                  s.storedArrangement);
        QString marks = QString::fromLatin1("%1%2%3").arg(menu.comboItem()->isChecked() ? "I" : "-",
                                                          menu.dynamicItem()->isChecked() ? "M" : "-",
                                                          menu.lonelyItem()->isChecked() ? "S" : "-");
        for (QAction* screen : menu.lonelyMenu()->actions())
            if (screen->isChecked())
                marks += screen->text();
        EXPECT_EQ(marks, QLatin1String(s.marks));
        QList<int> shownOn;
        for (const auto& window : manager.windowList()) {
            QWidget* widget = static_cast<DesktopWallpaperWindow&>(*window).widget();
            if (widget->isVisible())
                shownOn.append(int(QGuiApplication::screens().indexOf(widget->windowHandle()->screen())));
        }
        std::sort(shownOn.begin(), shownOn.end());
        EXPECT_EQ(shownOn, s.shownOn);
    }
    // The arrangement items are radio items of one exclusive group: two are never marked.
    QActionGroup* group = menu.comboItem()->actionGroup();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->exclusionPolicy(), QActionGroup::ExclusionPolicy::Exclusive);
    EXPECT_EQ(menu.dynamicItem()->actionGroup(), group);
    EXPECT_EQ(menu.lonelyItem()->actionGroup(), group);
    ASSERT_TRUE(menu.lonelyMenu()->actions().at(0)->actionGroup());
    EXPECT_EQ(menu.lonelyMenu()->actions().at(0)->actionGroup()->exclusionPolicy(),
              QActionGroup::ExclusionPolicy::Exclusive);
}
