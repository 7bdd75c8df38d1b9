// A download killed with SIGKILL at random moments and started again against the stand-in.
// Whatever the moment, the video ends in the library once, whole, and what was received before
// a kill is resumed rather than fetched again. Rounds: TAVVEL_KILL_ROUNDS (20 here; the bench
// runs 200). A copy across file systems meets "Clear All".
#include "service/DownloadPaths.h"
#include "service/VideoSign.h"
#include "shared/LocalVideoDBManager.h"
#include "support/FileServing.h"
#include "support/ProcessHelpers.h"
#include "support/ServiceStandIn.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include <sys/mount.h>

TEST(KillLoop, EveryKilledDownloadEndsInTheLibraryOnceAndWhole) {
    const int rounds = qEnvironmentVariableIsSet("TAVVEL_KILL_ROUNDS")
                           ? qEnvironmentVariableIntValue("TAVVEL_KILL_ROUNDS")
                           : 20;
    testsupport::ServiceStandIn standIn;
    ASSERT_TRUE(standIn.start());
    qputenv("TAVVEL_SERVICE_URL", standIn.baseUrl().toUtf8());  // the finish report goes here
    testsupport::FileServing files(standIn);
    const QString big = QDir(QStringLiteral(TAVVEL_TEST_VIDEOS_DIR)).filePath(QStringLiteral("big.mp4"));
    files.addFile(QStringLiteral("big.mp4"), big);
    files.setSpeedLimit(4 * 1024 * 1024);
    const qint64 size = QFileInfo(big).size();
    const QString sign = videoSign(big).value_or(QString());
    ASSERT_FALSE(sign.isEmpty());
    LocalVideoDBManager& database = LocalVideoDBManager::shared();
    const QString destination = QDir(downloadVideoDirectoryPath()).filePath(sign + QStringLiteral(".mp4"));

    int kills = 0, downloads = 0;
    bool underWay = false;  // a download was started and has not finished
    QRandomGenerator random(QRandomGenerator::global()->generate());
    while (kills < rounds || underWay) {
        underWay = true;
        QProcess child;
        testsupport::startChild(child, QStringLiteral(DOWNLOAD_KILL_CHILD),
                                {sign, files.url(QStringLiteral("big.mp4"))});
        ASSERT_TRUE(child.waitForStarted());
        // Anywhere from start-up through the transfer to the verification and the finish.
        // After the last kill the download runs to its end, so every fetched byte is accounted for.
        const int moment = kills < rounds ? int(random.bounded(10, 1200)) : 60000;
        if (!child.waitForFinished(moment)) {
            child.kill();
            child.waitForFinished();
            ++kills;
            continue;
        }
        ASSERT_EQ(child.exitCode(), 0) << (child.readAllStandardOutput() + child.readAllStandardError()).toStdString();
        ASSERT_TRUE(child.readAllStandardOutput().contains("finished"));
        // In the library once, whole, and nothing left behind.
        ++downloads;
        underWay = false;
        const auto rows = database.allVideos();
        ASSERT_EQ(std::count_if(rows.begin(), rows.end(), [&](const VideoDetail& v) { return v.sign == sign; }), 1)
            << "download " << downloads;
        ASSERT_EQ(QUrl(database.videoWithSign(sign)->url).toLocalFile(), destination);
        ASSERT_EQ(videoSign(destination).value_or(QString()), sign);
        ASSERT_EQ(QFileInfo(destination).size(), size);
        EXPECT_EQ(QDir(downloadVideoDirectoryPath()).entryList(QDir::Files),
                  QStringList{sign + QStringLiteral(".mp4")});
        QStringList leftovers = QDir(downloadCachesDirectoryPath()).entryList(QDir::Files);
        leftovers.removeAll(QStringLiteral("downloadInfo.bat"));
        EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(u' ').toStdString();
        // The next download of the same video starts from nothing.
        database.deleteVideoWithSign(sign);
        QFile::remove(destination);
    }
    const double fetched = double(files.bytesSent());
    const double needed = double(size) * downloads;
    std::printf("kill loop: %d kills, %d downloads finished, %.0f bytes fetched for %.0f bytes of files (ratio %.2f)\n",
                kills, downloads, fetched, needed, fetched / needed);
    EXPECT_GT(downloads, 0);
}

using testsupport::childEnvironment;
using testsupport::runChild;

// A finished download copied from a cache to a library on another file system: "Clear All" in
// another program while the copy waits before its first byte leaves it alone.
TEST(KillLoop, ClearAllDuringACopyAcrossFileSystemsLeavesTheDownloadWhole) {
    testsupport::ServiceStandIn standIn;
    ASSERT_TRUE(standIn.start());
    testsupport::FileServing files(standIn);
    const QString big = QDir(QStringLiteral(TAVVEL_TEST_VIDEOS_DIR)).filePath(QStringLiteral("big.mp4"));
    files.addFile(QStringLiteral("big.mp4"), big);
    const QString sign = videoSign(big).value_or(QString());
    QTemporaryDir home;
    const QString support = home.filePath(QStringLiteral("Q7ZK3M8WRT.tavvel/Application Support"));
    const QStringList mounts{home.filePath(QStringLiteral("Q7ZK3M8WRT.tavvel/Caches")), support};
    const auto unmount = qScopeGuard([&] {
        for (const QString& at : mounts)
            ::umount2(QFile::encodeName(at).constData(), MNT_DETACH);
    });
    for (const QString& at : mounts)
        if (!QDir().mkpath(at) || ::mount("tmpfs", QFile::encodeName(at).constData(), "tmpfs", 0, "size=64m") != 0)
            GTEST_SKIP() << "no tmpfs mount here (" << std::strerror(errno) << ")";
    QProcessEnvironment env = childEnvironment(home.path());
    env.insert(QStringLiteral("TAVVEL_SERVICE_URL"), standIn.baseUrl());
    QProcessEnvironment paused = env;
    const QString flag = home.filePath(QStringLiteral("paused"));
    testsupport::FileRules rules;
    rules.pauseSuffix = QStringLiteral(".moving");
    rules.pauseFlag = flag;
    testsupport::preloadFileRules(paused, rules);
    QProcess download;
    download.setProcessEnvironment(paused);
    download.start(QStringLiteral(DOWNLOAD_KILL_CHILD), {sign, files.url(QStringLiteral("big.mp4"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(flag); }, 60000));
    EXPECT_EQ(runChild(QStringLiteral(CLEAR_ALL_CHILD), {}, env).exitCode, 0);
    QFile::remove(flag);
    ASSERT_TRUE(download.waitForFinished(60000));
    EXPECT_TRUE(download.readAllStandardOutput().contains("finished"));
    const std::optional<VideoDetail> row = LocalVideoDBManager(support + "/Tavvel.db").videoWithSign(sign);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(videoSign(QUrl(row->url).toLocalFile()).value_or(QString()), sign);
    EXPECT_EQ(QDir(support + "/DownloadVideo").entryList(QDir::Files | QDir::Hidden), QStringList{sign + ".mp4"});
}

// A batch of 20 files killed at moments across its run, then a start: no file in the library's
// folder that no row names, and no row without its file. The first run goes to its end, to time
// a batch on this machine; the kills come at shares of that time (per mille).
TEST(KillLoop, AnImportKilledAnywhereLeavesNoCopyWithoutItsRow) {
    QTemporaryDir sources;
    QStringList files;
    for (int n = 0; n < 20; ++n) {
        // The clip with a free box of its own at the end: a playable video with a sign of its own.
        files << sources.filePath(QStringLiteral("clip %1.mp4").arg(n));
        QFile::copy(QDir(QStringLiteral(TAVVEL_TEST_VIDEOS_DIR)).filePath(QStringLiteral("clip_320x180.mp4")),
                    files.last());
        QFile clip(files.last());
        ASSERT_TRUE(clip.open(QIODevice::Append));
        clip.write(QByteArray("\0\0\0\x0c"
                              "free",
                              8) +
                   QByteArray::number(n).rightJustified(4, '0'));
    }
    qint64 whole = 0;
    for (const int share : {-1, 0, 20, 50, 80, 120, 160, 200, 260, 330, 400, 480, 560, 650, 750, 850, 950}) {
        SCOPED_TRACE(share);
        QTemporaryDir home;
        const QProcessEnvironment env = childEnvironment(home.path());
        QProcess batch;
        batch.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        batch.start(QStringLiteral(CLEAR_ALL_CHILD), QStringList{QStringLiteral("import")} + files);
        if (share < 0) {
            ASSERT_TRUE(batch.waitForFinished(120000) && batch.exitCode() == 0);
            whole = clock.elapsed();
        } else if (!batch.waitForFinished(int(whole * share / 1000))) {
            batch.kill();
            batch.waitForFinished();
        }
        ASSERT_EQ(runChild(QStringLiteral(CLEAR_ALL_CHILD), {QStringLiteral("start")}, env).exitCode, 0);
        const QString support = home.filePath(QStringLiteral("Q7ZK3M8WRT.tavvel/Application Support"));
        QStringList named;
        for (const VideoDetail& row : LocalVideoDBManager(support + "/Tavvel.db").allVideos())
            named << QFileInfo(QUrl(row.url).toLocalFile()).fileName();
        named.sort();
        EXPECT_EQ(QDir(support + "/DownloadVideo").entryList(QDir::Files | QDir::Hidden), named);
        EXPECT_TRUE(share >= 0 || named.size() == files.size());
    }
    std::printf("a batch of %d files took %lld ms\n", int(files.size()), static_cast<long long>(whole));
}
