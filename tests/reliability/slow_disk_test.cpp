// The settings folder on a file system that waits on every call (a network home, a sleeping USB
// disk): neither the window's thread nor the player's, which draws the wallpaper, may wait for it.
#include "HelperRig.h"
#include "platform/DistributedNotificationCenter.h"
#include "service/DownloadPaths.h"

#include <QDateTime>
#include <QDir>
#include <QScopeGuard>
#include <QUrl>
#include <QFileInfo>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <string>

TEST(SlowDisk, SettingsChangesFreezeNeitherThisThreadNorTheWallpaper) {
    constexpr int delayMs = 300;  // each call of the file system, a stat as well
    // One call there takes the whole delay: a shorter wait (a busy machine) is not one of them.
    constexpr int bound = delayMs - 50;
    QTemporaryDir backing;
    const QString folder = diskrig::settingsFolder();
    diskrig::prepareLibraryAndSettings(backing.path());
    QProcess fs;
    fs.setProcessChannelMode(QProcess::MergedChannels);
    fs.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(SLOWFS_SCRIPT), backing.path(), folder, QString::number(delayMs)});
    fs.waitForStarted();
    if (!QTest::qWaitFor([&] { return fs.state() != QProcess::Running || diskrig::isMountPoint(folder); }, 20000) ||
        fs.state() != QProcess::Running)
        GTEST_SKIP() << "no FUSE mount here: " << fs.readAll().toStdString();
    const QString folderPath = folder;
    const auto unmount = qScopeGuard([&] {
        diskrig::unmount(folderPath);
        fs.kill();  // a detached mount ends only once the last file on it is closed
        fs.waitForFinished();
    });

    QTemporaryDir plain;
    diskrig::Player player(plain.filePath(QStringLiteral("player.wait")));
    ASSERT_TRUE(player.waitForLine("playing first", 120000)) << player.output().toStdString();
    diskrig::MountedSettings mounted(folder);  // reads the slow file once, at start-up
    Preferences& settings = mounted.settings;
    ASSERT_EQ(settings.playingVideoSign(), QStringLiteral("first"));

    diskrig::Heartbeat heartbeat;
    heartbeat.start();
    const qint64 since = QDateTime::currentMSecsSinceEpoch();
    settings.setIsPlaying(false);  // pause
    QTest::qWait(1500);
    settings.setIsPlaying(true);  // play
    QTest::qWait(4500);           // long enough for the player to read the file at least once
    // The player's own work on a new video (opening and showing it) is no wait on the settings:
    // its waits are counted over the pause and the play.
    const qint64 choiceAt = QDateTime::currentMSecsSinceEpoch();
    settings.setPlayingVideoSign(QStringLiteral("second"));  // a choice
    EXPECT_EQ(settings.playingVideoSign(), QStringLiteral("second"));
    EXPECT_TRUE(player.waitForLine("playing second", 120000)) << player.output().toStdString();
    EXPECT_LT(heartbeat.longest(), bound) << "this thread waited on the settings file";
    EXPECT_LT(player.longestWaitSince(since, choiceAt), bound) << "the wallpaper waited on the settings file";
    EXPECT_TRUE(settings.isPlaying());
    std::printf("slow disk: longest wait %lld ms here, %lld ms in the player\n", qint64(heartbeat.longest()),
                player.longestWaitSince(since, choiceAt));
}

// A video chosen in the main program: the player reads the library and looks at the files on a
// thread of its own. The thread that draws the wallpaper makes no file call on the library's
// database or on the videos from the choice until the chosen video plays.
TEST(SlowDisk, AChoiceTouchesNoLibraryFileOnTheWallpapersThread) {
    diskrig::prepareLibraryAndSettings(diskrig::settingsFolder());
    QTemporaryDir plain;
    const QString calls = plain.filePath(QStringLiteral("calls"));
    const QProcessEnvironment env = diskrig::childEnvironment(
        calls, {QFileInfo(LocalVideoDBManager::defaultPath()).absolutePath(), QStringLiteral(TAVVEL_TEST_VIDEOS_DIR)});
    diskrig::Player player(plain.filePath(QStringLiteral("player.wait")), env);
    ASSERT_TRUE(player.waitForLine("playing first", 120000)) << player.output().toStdString();
    // The start has ended: the status menu is made after the windows.
    ASSERT_TRUE(player.waitForLine("no system tray available: the status icon appears with one", 60000))
        << player.output().toStdString();
    QFile log(calls);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    ASSERT_FALSE(log.readAll().isEmpty()) << "the start reads the library on this thread: the shim sees it";

    diskrig::MountedSettings mounted(diskrig::settingsFolder());
    mounted.settings.setPlayingVideoSign(QStringLiteral("second"));
    ASSERT_TRUE(mounted.settings.flush());
    EXPECT_TRUE(player.waitForLine("playing second", 120000)) << player.output().toStdString();
    EXPECT_EQ(log.readAll().toStdString(), "") << "choosing a video";

    // An import in the main program: a row more, and the notice over the session bus. The player
    // reads the library again off the drawing thread, which goes on showing the same video.
    apptest::addToMainLibrary(diskrig::clip("clip_320x180.mp4"), QStringLiteral("third"), QStringLiteral("Third"));
    platform::DistributedNotificationCenter::defaultCenter().post(
        QString::fromLatin1(platform::kUpdateVideoListNotification), /*waitForDelivery=*/true);
    EXPECT_TRUE(player.waitForLine("library read again: 3 videos", 120000)) << player.output().toStdString();
    // Whatever the drawing thread did for either step, it did before this orderly end.
    player.terminate();
    EXPECT_EQ(log.readAll().toStdString(), "") << "the library changing";
    EXPECT_EQ(player.output().count("playing "), 2) << player.output().toStdString();
}

// The library screen of the main program: a video chosen in the list (detail pane, "Set as
// Wallpaper"), then three clips imported. Its thread makes no file call on the database, the
// videos or the thumbnails during either step: the library's reads and writes run on workers.
TEST(SlowDisk, ChoosingAndImportingTouchNoLibraryFileOnTheWindowsThread) {
    diskrig::prepareLibraryAndSettings(diskrig::settingsFolder());
    // The clips the child imports leave with their rows: the next test begins on what it made.
    const auto forgetImports = qScopeGuard([] {
        LocalVideoDBManager& library = LocalVideoDBManager::shared();
        for (const VideoDetail& row : library.allVideos()) {
            const QString file = QUrl(row.url).toLocalFile();
            if (QFileInfo(file).absolutePath() == QDir(downloadVideoDirectoryPath()).absolutePath()) {
                library.deleteVideoWithSign(row.sign);
                QFile::remove(file);
            }
        }
    });
    QTemporaryDir plain;
    const QString calls = plain.filePath(QStringLiteral("calls"));
    QProcess window;
    window.setProcessEnvironment(
        diskrig::childEnvironment(calls, {QFileInfo(LocalVideoDBManager::defaultPath()).absolutePath()}));
    window.setProcessChannelMode(QProcess::MergedChannels);
    window.start(QStringLiteral(WINDOW_FILES_CHILD), {});
    ASSERT_TRUE(window.waitForFinished(240000));
    const QByteArray output = window.readAll();
    ASSERT_EQ(window.exitCode(), 0) << output.toStdString();

    QFile log(calls);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    std::map<std::string, std::string> byStep;  // the calls of each step
    std::string current;
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (line.startsWith("step "))
            current = line.mid(5).toStdString();
        else if (!line.isEmpty())
            byStep[current] += line.toStdString() + '\n';
    }
    ASSERT_NE(byStep["start"].find("Tavvel.db"), std::string::npos) << "the shim sees this thread's look at the file";
    EXPECT_EQ(byStep["choice"], "") << "choosing a video";
    EXPECT_EQ(byStep["import"], "") << "importing three clips";
}
