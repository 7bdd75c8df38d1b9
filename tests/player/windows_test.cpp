// Which screens get a window, where the picture lies in each, and how the windows are ordered,
// opened, closed and rebuilt.
#include "PlayerFakes.h"

#include <gtest/gtest.h>

#include <functional>

using Frames = QList<QRect>;

// In the combo arrangement each screen gets a frame the size of one box that holds every screen
// and the origin. The frame is placed at the box's top-left minus that screen's top-left.
TEST(Windows, ComboFramesSpanTheBoxOfAllScreens) {
    const Frames sideBySide{QRect(0, 0, 1920, 1080), QRect(1920, 0, 2560, 1440)};
    // The box runs from x 0 to 1920+2560 = 4480 and is 1440 high. The second screen starts at
    // 1920, so its frame starts at 0 - 1920 = -1920.
    EXPECT_EQ(VideoPlayerManager::playerViewFrames(VideoPlayerScreenType::combo, sideBySide),
              (Frames{QRect(0, 0, 4480, 1440), QRect(-1920, 0, 4480, 1440)}));

    // Here the box starts at -1280, so it is 1280+1440 = 2720 wide. The first screen's frame lands
    // at -1280 - (-1280) = 0 and the second's at -1280 - 0 = -1280.
    const Frames leftOfPrimary{QRect(-1280, 0, 1280, 1024), QRect(0, 0, 1440, 900)};
    EXPECT_EQ(VideoPlayerManager::playerViewFrames(VideoPlayerScreenType::combo, leftOfPrimary),
              (Frames{QRect(0, 0, 2720, 1024), QRect(-1280, 0, 2720, 1024)}));

    // The box also holds the origin, even when no screen lies there.
    EXPECT_EQ(VideoPlayerManager::playerViewFrames(VideoPlayerScreenType::combo, {QRect(100, 50, 800, 600)}),
              Frames{QRect(-100, -50, 900, 650)});
}

// Dynamic and lonely frames start at the origin whatever the screen's position, such as x -800 for
// the third screen here.
TEST(Windows, DynamicAndLonelyFramesAreEachScreensOwnSize) {
    const Frames three{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024), QRect(-800, 0, 800, 600)};
    EXPECT_EQ(VideoPlayerManager::playerViewFrames(VideoPlayerScreenType::dynamic, three),
              (Frames{QRect(0, 0, 1920, 1080), QRect(0, 0, 1280, 1024), QRect(0, 0, 800, 600)}));
    EXPECT_EQ(VideoPlayerManager::playerViewFrames(VideoPlayerScreenType::lonely, {three[1]}),
              Frames{QRect(0, 0, 1280, 1024)});

    PlayerRig rig;
    rig.platform.screenList = three;
    // A stored arrangement of 1 gives one window per screen, in the order of the screen list, as
    // the loop below checks.
    rig.library.suite.setInteger(PreferencesKey::monitorArrange, 1);
    rig.make();
    rig.manager->setupWindows();
    ASSERT_EQ(rig.manager->windowList().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rig.window(i).screen, three[qsizetype(i)]);
        EXPECT_EQ(rig.window(i).frame.size(), three[qsizetype(i)].size());
    }
}

// Index 2 equals the screen count and -1 lies below zero, so both fall back to the first screen as
// 5 does.
TEST(Windows, LonelyTakesTheChosenScreenOrTheFirstWhenOutOfRange) {
    const Frames two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 2560, 1440)};
    for (const auto& [index, expected] :
         std::vector<std::pair<qint64, QRect>>{{1, two[1]}, {0, two[0]}, {5, two[0]}, {2, two[0]}, {-1, two[0]}}) {
        PlayerRig rig;
        rig.platform.screenList = two;
        rig.library.suite.setInteger(PreferencesKey::monitorArrange, 2);
        rig.library.suite.setInteger(PreferencesKey::screenIndex, index);
        rig.make();
        rig.manager->setupWindows();
        ASSERT_EQ(rig.manager->windowList().size(), 1u) << index;
        EXPECT_EQ(rig.window(0).screen, expected) << index;
        EXPECT_EQ(rig.window(0).frame, QRect(QPoint(0, 0), expected.size()));
        // The current screen list holds only the screen in use, not every screen present.
        EXPECT_EQ(rig.manager->currentScreenList(), Frames{expected});
    }
}

// The stored flag says paused, yet the start plays and writes true back, together with the sign of
// the clip it chose.
TEST(Windows, OpenAtStartPlacesEveryWindowPlaysAndWritesTheSignBack) {
    PlayerRig rig;
    rig.platform.screenList = {QRect(0, 0, 800, 600), QRect(800, 0, 800, 600)};
    rig.library.addVideo(QStringLiteral("a"));
    rig.library.suite.setBool(PreferencesKey::isPlaying, false);
    rig.make();
    rig.manager->setupWindows();
    // The first window's view makes the player; an arrangement change un-pauses.
    EXPECT_EQ(rig.log.take(), (QStringList{"make player", "replace a.mp4", "make w0", "w0 level", "w0 back", "make w1",
                                           "w1 level", "w1 back", "w0 level", "w0 back", "w1 level", "w1 back", "play",
                                           "w0 level", "w0 back", "w1 level", "w1 back", "play"}));
    // The sign written back is the name the clip was added under, not its file name a.mp4.
    EXPECT_EQ(rig.prefs->playingVideoSign(), QStringLiteral("a"));
    EXPECT_TRUE(rig.prefs->isPlaying());
}

// With the player stored closed, the windows are still made and are only hidden.
TEST(Windows, ClosedAtStartMakesTheWindowsAndPlaysNothing) {
    PlayerRig rig;
    rig.platform.screenList = {QRect(0, 0, 800, 600), QRect(800, 0, 800, 600)};
    rig.library.addVideo(QStringLiteral("a"));
    rig.library.suite.setBool(PreferencesKey::isOpenPlayer, false);
    rig.make();
    rig.manager->setupWindows();
    const QStringList log = rig.log.take();
    EXPECT_EQ(rig.manager->windowList().size(), 2u);
    EXPECT_FALSE(log.contains(QStringLiteral("play")));
    // The last three entries give the order at the end of setup: the player pauses before each
    // window is taken out, w0 then w1.
    EXPECT_EQ(log.mid(log.size() - 3), (QStringList{"pause", "w0 out", "w1 out"}));
    EXPECT_FALSE(rig.window(0).visible);
    EXPECT_FALSE(rig.platform.player->isPlaying());
}

// With no screen, the player is still made and plays.
TEST(Windows, NoScreenMakesNoWindowButStillAPlayer) {
    PlayerRig rig;
    rig.platform.screenList.clear();
    rig.library.addVideo(QStringLiteral("a"));
    rig.make();
    rig.manager->setupWindows();
    EXPECT_TRUE(rig.manager->windowList().empty());
    ASSERT_TRUE(rig.manager->hasPlayer());
    EXPECT_TRUE(rig.platform.player->isPlaying());
}

// Opening an open player places the window, replaces the clip so it loads again, places once more
// and only then plays.
TEST(Windows, OpenPlayerLoadsAfreshBetweenTwoPlacings) {
    PlayerRig rig;
    rig.library.addVideo(QStringLiteral("a"));
    rig.make();
    rig.manager->setupWindows();
    rig.log.take();
    rig.manager->openPlayer();
    EXPECT_EQ(rig.log.take(), (QStringList{"w0 level", "w0 back", "replace a.mp4", "w0 level", "w0 back", "play"}));
    // Closing pauses first, then takes the window out; no "gone" entry follows, so the window is
    // not destroyed.
    rig.manager->closePlayer();
    EXPECT_EQ(rig.log.take(), (QStringList{"pause", "w0 out"}));
}

// Hiding the icons while closed only records the choice; nothing is logged until a placing uses
// it.
TEST(Windows, HidingTheIconsWhileClosedWaitsForTheNextPlacing) {
    PlayerRig rig;
    rig.library.addVideo(QStringLiteral("a"));
    rig.library.suite.setBool(PreferencesKey::isOpenPlayer, false);
    rig.make();
    rig.manager->setupWindows();
    rig.log.take();
    rig.manager->hideDesktopIcon(true);
    EXPECT_TRUE(rig.log.take().isEmpty());
    EXPECT_TRUE(rig.manager->isHideDesktopIcon());

    rig.prefs->setIsOpenPlayer(true);
    const QStringList log = rig.log.take();
    // With the icons hidden, placing puts the window in front of them instead of behind.
    EXPECT_TRUE(log.contains(QStringLiteral("w0 front")));
    EXPECT_FALSE(log.contains(QStringLiteral("w0 back")));

    // While open, showing the icons again places the window back at once.
    rig.manager->hideDesktopIcon(false);
    EXPECT_EQ(rig.log.take(), (QStringList{"w0 level", "w0 back"}));
    // A workspace change orders the windows again by the present choice.
    rig.manager->hideDesktopIcon(true);
    rig.log.take();
    // The workspace signal starts a fresh placing with the current choice, here front because the
    // icons are hidden.
    emit rig.platform.activeSpaceDidChange();
    EXPECT_EQ(rig.log.take(), (QStringList{"w0 level", "w0 front"}));
}

// Changing the arrangement rebuilds: every old window is taken out, then every one is destroyed,
// before the new ones are made.
TEST(Windows, ArrangementChangesRebuildTheWindows) {
    PlayerRig rig;
    rig.platform.screenList = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 2560, 1440)};
    rig.library.addVideo(QStringLiteral("a"));
    rig.make();
    rig.manager->setupWindows();
    rig.log.take();

    rig.prefs->setMonitorArrange(0);
    const QStringList log = rig.log.take();
    EXPECT_EQ(log.mid(0, 4), (QStringList{"w0 out", "w1 out", "w0 gone", "w1 gone"}));
    ASSERT_EQ(rig.manager->windowList().size(), 2u);
    // The combo frame of the second screen matches the value worked out in the first test: x
    // -1920, 4480 by 1440.
    EXPECT_EQ(rig.window(1).frame, QRect(-1920, 0, 4480, 1440));

    // A new screen index is the single screen's: another arrangement stays, and the single one
    // takes it once chosen.
    rig.prefs->setScreenIndex(1);
    // While combo, the screen index changes nothing: the type and both windows stay.
    EXPECT_EQ(rig.manager->screenType(), VideoPlayerScreenType::combo);
    EXPECT_EQ(rig.manager->windowList().size(), 2u);
    // Switching to the single-screen arrangement uses the index stored earlier, so its one window
    // lies on the second screen.
    rig.prefs->setMonitorArrange(2);
    EXPECT_EQ(rig.manager->screenType(), VideoPlayerScreenType::lonely);
    ASSERT_EQ(rig.manager->windowList().size(), 1u);
    EXPECT_EQ(rig.window(0).screen, QRect(1920, 0, 2560, 1440));
    // Once single, a new index rebuilds at once onto that screen.
    rig.prefs->setScreenIndex(0);
    ASSERT_EQ(rig.manager->windowList().size(), 1u);
    EXPECT_EQ(rig.window(0).screen, QRect(0, 0, 1920, 1080));
}

// The windows made anew keep the user's pause: a new screen, a new arrangement, screens that
// changed. The start alone plays whatever the stored flag says.
TEST(Windows, RebuildingTheWindowsKeepsThePause) {
    // Each cause is one step that makes the manager build its windows anew. The loop runs each
    // cause in a fresh rig.
    const struct {
        const char* cause;
        std::function<void(PlayerRig&)> rebuild;
    } causes[] = {
        {"screen index", [](PlayerRig& rig) { rig.prefs->setScreenIndex(1); }},
        {"arrangement", [](PlayerRig& rig) { rig.prefs->setMonitorArrange(0); }},
        {"screens changed",
         [](PlayerRig& rig) {
             // A third screen makes the screen list differ from the stored one, so the check
             // rebuilds.
             rig.platform.screenList.append(QRect(3200, 0, 800, 600));
             rig.manager->checkScreensChanged();
         }},
        {"rebuild", [](PlayerRig& rig) { rig.manager->rebuildWindows(); }},
    };
    for (const auto& c : causes) {
        SCOPED_TRACE(c.cause);
        PlayerRig rig;
        rig.platform.screenList = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
        rig.library.addVideo(QStringLiteral("a"));
        rig.library.suite.setInteger(PreferencesKey::monitorArrange, 2);
        rig.library.suite.setBool(PreferencesKey::isPlaying, false);
        rig.make();
        rig.manager->setupWindows();
        // The stored paused flag is overridden at start: both the preference and the player play.
        EXPECT_TRUE(rig.prefs->isPlaying());
        EXPECT_TRUE(rig.player().isPlaying());
        rig.prefs->setIsPlaying(false);
        ASSERT_FALSE(rig.player().isPlaying());
        // Counting the windows made shows that each cause really rebuilt rather than keeping the
        // old windows.
        const int made = rig.platform.windowsMade;

        c.rebuild(rig);
        EXPECT_GT(rig.platform.windowsMade, made);
        EXPECT_FALSE(rig.prefs->isPlaying());
        EXPECT_FALSE(rig.player().isPlaying());
        for (size_t i = 0; i < rig.manager->windowList().size(); ++i)
            EXPECT_TRUE(rig.window(i).visible) << "the paused picture stays shown";
    }
}

TEST(Windows, ScreenChangesRebuildOnlyWhileOpenAndOnlyWhenSomethingChanged) {
    PlayerRig rig;
    rig.platform.screenList = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    rig.library.addVideo(QStringLiteral("a"));
    rig.make();
    rig.manager->setupWindows();
    const int made = rig.platform.windowsMade;

    // The screens are as they were at setup, so the check makes no window.
    rig.manager->checkScreensChanged();
    EXPECT_EQ(rig.platform.windowsMade, made);

    // A screen that only moved counts as a change. Both screens get new windows, hence two more.
    rig.platform.screenList[1].moveTo(1920, 100);  // only moved
    rig.manager->checkScreensChanged();
    EXPECT_EQ(rig.platform.windowsMade, made + 2);
    // The list is stored at the rebuild, so checking again with no change makes nothing.
    rig.manager->checkScreensChanged();
    EXPECT_EQ(rig.platform.windowsMade, made + 2);

    // While closed, a removed screen neither rebuilds nor drops a window.
    rig.prefs->setIsOpenPlayer(false);
    rig.platform.screenList.removeLast();
    rig.manager->checkScreensChanged();
    EXPECT_EQ(rig.platform.windowsMade, made + 2);
    EXPECT_EQ(rig.manager->windowList().size(), 2u);

    // The single screen with two screens present: the counts differ, so every check rebuilds.
    rig.platform.screenList.append(QRect(1920, 0, 1280, 1024));
    rig.prefs->setIsOpenPlayer(true);
    rig.prefs->setMonitorArrange(2);
    const int before = rig.platform.windowsMade;
    rig.manager->checkScreensChanged();
    // Only the single screen's window is made, so the count goes up by one rather than two.
    EXPECT_EQ(rig.platform.windowsMade, before + 1);
}

TEST(Windows, PlayingWhileClosedKeepsTheWallpaperClosed) {
    // The other program writes "isPlaying" true while the wallpaper is switched off.
    PlayerRig rig;
    rig.library.addVideo(QStringLiteral("a"));
    rig.library.suite.setBool(PreferencesKey::isOpenPlayer, false);
    rig.library.suite.setBool(PreferencesKey::isPlaying, false);
    rig.make();
    rig.manager->setupWindows();
    rig.log.take();
    // Writing true while closed has no effect for now: nothing is logged, the window stays hidden
    // and the player stays paused.
    rig.prefs->setIsPlaying(true);
    EXPECT_TRUE(rig.log.take().isEmpty());
    EXPECT_FALSE(rig.window(0).visible);
    EXPECT_FALSE(rig.platform.player->isPlaying());
    // Switched on, it plays.
    rig.prefs->setIsOpenPlayer(true);
    // The stored true takes effect once the player is switched on: the window is shown and the
    // clip plays.
    EXPECT_TRUE(rig.window(0).visible);
    EXPECT_TRUE(rig.platform.player->isPlaying());
}

TEST(Windows, SwitchedOnAfterScreensChangedWhileOffWindowsFollowTheScreens) {
    // A monitor added, one removed, one resized, while the wallpaper was off.
    const Frames two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    // The three cases: a screen added, the second screen removed, and the first screen shrunk to
    // 1280x720.
    for (const Frames& changed :
         {Frames{two[0], two[1], QRect(3200, 0, 800, 600)}, Frames{two[0]}, Frames{QRect(0, 0, 1280, 720), two[1]}}) {
        PlayerRig rig;
        rig.platform.screenList = two;
        rig.library.suite.setInteger(PreferencesKey::monitorArrange, 1);
        rig.library.addVideo(QStringLiteral("a"));
        rig.make();
        rig.manager->setupWindows();
        // Switching off first means the screen list changes with no check running, so the
        // reopening alone must notice it.
        rig.prefs->setIsOpenPlayer(false);
        rig.platform.screenList = changed;
        rig.prefs->setIsOpenPlayer(true);
        // In the per-screen arrangement, the window count must follow the new screen count: 3, 1
        // or 2.
        ASSERT_EQ(rig.manager->windowList().size(), size_t(changed.size())) << changed.size();
        for (size_t i = 0; i < size_t(changed.size()); ++i) {
            EXPECT_EQ(rig.window(i).screen, changed[qsizetype(i)]);
            EXPECT_EQ(rig.window(i).frame.size(), changed[qsizetype(i)].size());
            EXPECT_TRUE(rig.window(i).visible);
        }
        // The current screen list is refreshed to the changed list as well.
        EXPECT_EQ(rig.manager->currentScreenList(), changed);
    }
}
