// The player bar and the now-playing strip over the shared settings file and the real database;
// the other program is played by a second process that writes the same settings.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "MainWindow/library/LocalLibraryIndex.h"
#include "MainWindow/locallibrary/NowPlayingView.h"
#include "MainWindow/locallibrary/PlayerBarView.h"
#include "shared/LocalVideoDBManager.h"
#include "shared/Preferences.h"
#include "support/MainWindowTestSupport.h"

namespace {

// Tests for the player bar and the now-playing strip, run against the shared Preferences singleton
// and the real LocalVideoDBManager database, so state written by one test carries into the next.
// The first test drives the bar only through a second process's writes and waits for the bar's
// periodic re-read to pick them up. The second test works the bar's controls and reads the
// settings back. The third test puts two rows into the database through addVideo and follows the
// strip's status, title and icon as the sign and open flag change. The title waits up to ten
// seconds because rows come from the index's worker.
void addVideo(const QString& sign, const QString& title) {
    VideoDetail video = testsupport::video(sign, title);
    video.url = QStringLiteral("file:///nowhere/") + sign + QStringLiteral(".mp4");
    LocalVideoDBManager::shared().insertVideo(video);
}

}  // namespace

TEST(PlayerBar, FollowsTheSettingsTheOtherProgramWrites) {
    Preferences& settings = Preferences::shared();
    settings.setIsOpenPlayer(false);
    settings.setIsPlaying(false);
    settings.setMute(false);
    settings.setVolume(0.8f);
    settings.setPlayModel(0);
    // The bar takes its first state from the values just written: volume 0.8 puts the slider at
    // 800, so the slider counts thousandths of the volume.
    PlayerBarView bar(settings, MainParts::make().library(), nullptr);
    bar.show();
    EXPECT_FALSE(bar.playButton()->isEnabled());
    EXPECT_EQ(bar.volumeSlider()->value(), 800);

    struct Change {
        const char* key;
        const char* value;
        std::function<bool()> shown;
    };
    // The steps run in order and each relies on the one before, starting from the closed, paused,
    // unmuted state set above. The first step enables the play button and the last disables it
    // again; the volume step expects 0.25 to become 250.
    const Change changes[] = {
        {"IsOpenPlayer", "true",
         [&] { return bar.playButton()->isEnabled() && bar.nowPlayingView()->statusText() == "Playing"; }},
        {"isPlaying", "true", [&] { return bar.playButton()->accessibleName() == "Pause"; }},
        {"Mute", "true", [&] { return bar.muteButton()->accessibleName() == "Unmute"; }},
        {"Volume", "0.25", [&] { return bar.volumeSlider()->value() == 250; }},
        {"PlayModel", "2", [&] { return bar.playModelButton()->currentIndex() == 2; }},
        {"isPlaying", "false", [&] { return bar.playButton()->accessibleName() == "Play"; }},
        {"IsOpenPlayer", "false",
         [&] { return !bar.playButton()->isEnabled() && bar.nowPlayingView()->statusText() == "No Video Played"; }},
    };
    // The key and value go out as text, so "0.25" and "2" must parse on the reading side.
    for (const Change& change : changes) {
        SCOPED_TRACE(std::string(change.key) + "=" + change.value);
        testsupport::setInOtherProcess(QString::fromLatin1(change.key), QString::fromLatin1(change.value));
        QElapsedTimer clock;
        clock.start();
        // The 2500 ms wait is longer than the 2000 ms bound checked next, so a change that arrives
        // late but within the wait fails only the timing check.
        EXPECT_TRUE(QTest::qWaitFor(change.shown, 2500));
        EXPECT_LT(clock.elapsed(), 2000);  // the re-read runs every second
    }
    // Showing what the other program wrote writes nothing back.
    EXPECT_FLOAT_EQ(settings.volume(), 0.25f);
    // Mute was written as "true" by the other process; in this process it is only ever set false,
    // so a true value here must come from the re-read.
    EXPECT_TRUE(settings.mute());
}

TEST(PlayerBar, ControlsWriteTheSettings) {
    Preferences& settings = Preferences::shared();
    settings.setIsOpenPlayer(true);
    settings.setMute(false);
    PlayerBarView bar(settings, MainParts::make().library(), nullptr);

    // A slider value of 5 gives a volume of 0.005, and the test expects a value this low to switch
    // mute on as well; 500 gives 0.5 and switches it off.
    bar.volumeSlider()->setValue(5);  // as a drag to the left end does
    EXPECT_FLOAT_EQ(settings.volume(), 0.005f);
    EXPECT_TRUE(settings.mute());
    bar.volumeSlider()->setValue(500);
    EXPECT_FLOAT_EQ(settings.volume(), 0.5f);
    EXPECT_FALSE(settings.mute());

    // The mute button leaves the volume alone; moving the slider switches the sound on again.
    bar.muteButton()->click();
    EXPECT_TRUE(settings.mute());
    EXPECT_FLOAT_EQ(settings.volume(), 0.5f);
    // One right-arrow step moves the slider by 10, from 500 to 510, which is a volume of 0.51.
    QTest::keyClick(bar.volumeSlider(), Qt::Key_Right);
    EXPECT_FLOAT_EQ(settings.volume(), 0.51f);
    EXPECT_FALSE(settings.mute());

    // Preferences is shared with the other tests, so the play state is read first and the click is
    // expected to invert it.
    const bool playing = settings.isPlaying();
    bar.playButton()->click();
    EXPECT_EQ(settings.isPlaying(), !playing);

    // The play mode by keyboard, as the pop-up's arrow keys choose it.
    bar.playModelButton()->setCurrentIndex(0);
    const std::pair<Qt::Key, int> keys[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}};
    for (const auto& [key, mode] : keys) {
        QTest::keyClick(bar.playModelButton(), key);
        EXPECT_EQ(settings.playModel(), mode);
    }

    // Setting a wallpaper writes the open flag only when it was off.
    int openWrites = 0;
    // This counts isOpenPlayerChanged emissions. The flag is still true from the setup above, so
    // the first playVideo must emit nothing.
    QObject::connect(&settings, &Preferences::isOpenPlayerChanged, &bar, [&] { ++openWrites; });
    PlayerBarView::playVideo(settings, QStringLiteral("s1"));
    EXPECT_EQ(openWrites, 0);
    settings.setIsOpenPlayer(false);
    // With the flag off, playVideo both stores the sign and turns the flag back on.
    PlayerBarView::playVideo(settings, QStringLiteral("s2"));
    EXPECT_EQ(settings.playingVideoSign(), QStringLiteral("s2"));
    EXPECT_TRUE(settings.isOpenPlayer());
}

TEST(NowPlaying, ShowsTheTitleOfAKnownSignWhileTheWallpaperIsOn) {
    Preferences& settings = Preferences::shared();
    // "sea" and "hill" are stored with titles; the "gone" sign used below has no row, so no title
    // can be found for it.
    addVideo(QStringLiteral("sea"), QStringLiteral("Sea at night"));
    addVideo(QStringLiteral("hill"), QStringLiteral("Green hill"));
    settings.setIsOpenPlayer(true);
    // The strip names the video the file holds, once the worker has written it.
    const auto choose = [&](const std::optional<QString>& sign) {
        // Each choice is flushed, so the sign reaches the settings file before the step's checks
        // start waiting.
        settings.setPlayingVideoSign(sign);
        settings.flush();
    };
    choose(QStringLiteral("sea"));
    LocalLibraryIndex library(LocalVideoDBManager::shared());
    // The strip's constructor reads the settings while "sea" is already chosen, so the first step
    // can show its title.
    NowPlayingView strip(settings, library);
    std::vector<std::optional<QString>> clicks;
    strip.clickVideoTitleClosure = [&](const std::optional<QString>& sign) { clicks.push_back(sign); };
    // The title is found by object name. The ASSERT stops the test here if it is missing, because
    // the clicks below would otherwise use a null pointer.
    auto* title = strip.findChild<QPushButton*>(QStringLiteral("playingFileNameLabel"));
    ASSERT_TRUE(title);

    struct Step {
        const char* name;
        std::function<void()> act;
        QString status;
        QString title;
        QString icon;
    };
    const QString on = QStringLiteral(":/library/playing.svg");
    const QString off = QStringLiteral(":/library/no_playing.svg");
    // When the sign is unknown, the strip keeps the last known title. When the strip is closed,
    // the title clears and the icon switches to the no-playing image; a sign chosen while closed
    // shows nothing until the strip is opened again.
    const Step steps[] = {
        {"open",
         [&] {
             strip.isOpenPlay = true;
             strip.updatePlayingStatus();
         },
         "Playing", "Sea at night", on},
        {"another known sign", [&] { choose(QStringLiteral("hill")); }, "Playing", "Green hill", on},
        {"an unknown sign keeps the title", [&] { choose(QStringLiteral("gone")); }, "Playing", "Green hill", on},
        {"redraw with the unknown sign", [&] { strip.updatePlayingStatus(); }, "Playing", "Green hill", on},
        {"closed",
         [&] {
             strip.isOpenPlay = false;
             strip.updatePlayingStatus();
         },
         "No Video Played", "", off},
        {"a sign while the flag is off",
         [&] {
             settings.setIsOpenPlayer(false);
             choose(QStringLiteral("sea"));
         },
         "No Video Played", "", off},
        {"open again",
         [&] {
             settings.setIsOpenPlayer(true);
             strip.isOpenPlay = true;
             strip.updatePlayingStatus();
         },
         "Playing", "Sea at night", on},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        // The status text is checked at once; only the title depends on the worker.
        EXPECT_EQ(strip.statusText(), step.status);
        // The rows come from the index's worker.
        EXPECT_TRUE(QTest::qWaitFor([&] { return strip.titleText() == step.title; }, 10000))
            << strip.titleText().toStdString();
        EXPECT_EQ(strip.iconResource(), step.icon);
    }
    // This runs after the final "open again" step, so the playing icon must also be animated.
    EXPECT_TRUE(strip.isIconAnimated());

    // A click hands over the sign of that moment, possibly none; an empty title calls nothing.
    title->click();
    choose(std::nullopt);
    title->click();
    strip.isOpenPlay = false;
    strip.updatePlayingStatus();
    title->click();
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0], QStringLiteral("sea"));
    EXPECT_EQ(clicks[1], std::nullopt);
}
