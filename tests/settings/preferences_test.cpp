/*
 * Tests Preferences over a DefaultsSuite kept in an INI file inside a temporary directory. The
 * cases cover which defaults are registered, what updateUserDefaultFromDisk takes in, writes and
 * notifies, how stored values are sanitized, how refused writes are reported, and the background
 * store. Each case calls make() first, because notificationsDuring and fileState rely on prefs and
 * suite existing. writeFromOutside plays the other program through its own QSettings, and
 * fileState detects any write by comparing bytes and nanosecond modification time.
 */
#include "platform/DefaultsSuite.h"
#include "shared/Preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace K = PreferencesKey;

namespace {
// A suite on its own file, so each case starts fresh and runs no timer.
class PreferencesTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order of declaration, so the directory holding the file
    // outlives both the suite and prefs.
    QTemporaryDir dir;
    std::unique_ptr<platform::DefaultsSuite> suite;
    // Only the path is set here; the file need not exist until something writes it.
    void SetUp() override { suite = std::make_unique<platform::DefaultsSuite>(dir.filePath("suite.ini")); }
    Preferences& make() {
        // Defaults are registered before construction, so the constructor already reads the
        // registered values.
        Preferences::registerSharedDefaults(*suite);
        prefs = std::make_unique<Preferences>(*suite);
        return *prefs;
    }
    // What another process would have written: a second object on the file, then a sync.
    void writeFromOutside(const QString& key, const QVariant& value) {
        // An invalid QVariant removes the key, which is how the sign deletion in
        // RemovedSignBecomesEmptyTextInPropertyAndSuite is staged.
        QSettings other(suite->filePath(), QSettings::IniFormat);
        if (value.isValid())
            other.setValue(key, value);
        else
            other.remove(key);
        // The sync puts the value on disk before the next pass reads the file.
        other.sync();
    }
    // Notifications of every property while `action` runs.
    int notificationsDuring(const std::function<void()>& action) {
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        const QMetaObject& meta = *prefs->metaObject();
        // Starting at propertyOffset skips QObject's own properties, so there is one spy per
        // Preferences property's notify signal.
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
            spies.push_back(std::make_unique<QSignalSpy>(prefs.get(), meta.property(i).notifySignal()));
        // Pinning ten makes a newly added property fail here instead of going unwatched.
        EXPECT_EQ(spies.size(), 10u);
        action();
        int count = 0;
        for (const auto& spy : spies)
            count += int(spy->count());
        return count;
    }
    // The file's bytes and its nanosecond modification time: any write changes one of them.
    std::pair<QByteArray, qint64> fileState() const {
        QFile f(suite->filePath());
        f.open(QIODevice::ReadOnly);
        struct stat st {};
        ::stat(QFile::encodeName(suite->filePath()).constData(), &st);
        // Seconds are scaled to nanoseconds and added: 2 s and 5 ns give 2000000005.
        return {f.readAll(), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    // Declared after suite, so it is destroyed before the suite it was built on.
    std::unique_ptr<Preferences> prefs;
};
}  // namespace

// Registration writes exactly five keys. The other getters fall back to zero, no sign, and a false
// import flag.
TEST_F(PreferencesTest, FreshSuiteRegistersFiveKeysAndDefaultsTheRest) {
    Preferences& p = make();
    EXPECT_TRUE(suite->contains(K::autolaunch));
    EXPECT_TRUE(suite->contains(K::volume));
    EXPECT_TRUE(suite->contains(K::mute));
    EXPECT_TRUE(suite->contains(K::isOpenPlayer));
    EXPECT_TRUE(suite->contains(K::isPlaying));
    for (const QString& key :
         {K::monitorArrange, K::screenIndex, K::playModel, K::alreadyImportVideo, K::currentVideoSign})
        EXPECT_FALSE(suite->contains(key)) << key.toStdString();
    EXPECT_EQ(p.monitorArrange(), 0);
    EXPECT_EQ(p.screenIndex(), 0);
    EXPECT_EQ(p.playModel(), 0);
    EXPECT_FALSE(p.playingVideoSign().has_value());
    EXPECT_FLOAT_EQ(p.volume(), 0.5f);
    EXPECT_FALSE(p.mute());
    EXPECT_FALSE(p.alreadyImportVideo());
    EXPECT_TRUE(p.isOpenPlayer());
    EXPECT_TRUE(p.isPlaying());
    EXPECT_TRUE(p.autolaunch());
}

// Values already in the suite are not overwritten by registration.
TEST_F(PreferencesTest, ExistingValuesSurviveRegistration) {
    suite->setDouble(K::volume, 0.8);
    suite->setBool(K::isOpenPlayer, false);
    suite->synchronize();
    Preferences& p = make();
    EXPECT_FLOAT_EQ(p.volume(), 0.8f);
    EXPECT_FALSE(p.isOpenPlayer());
}

// Two passes over an unchanged file emit none of these change signals.
TEST_F(PreferencesTest, IdlePassCallsNoSetter) {
    Preferences& p = make();
    p.setPlayingVideoSign(QStringLiteral("abc"));
    QSignalSpy sign(&p, &Preferences::playingVideoSignChanged), open(&p, &Preferences::isOpenPlayerChanged),
        playing(&p, &Preferences::isPlayingChanged), volume(&p, &Preferences::volumeChanged),
        arrange(&p, &Preferences::monitorArrangeChanged), autolaunch(&p, &Preferences::autolaunchChanged);
    p.updateUserDefaultFromDisk();
    p.updateUserDefaultFromDisk();
    EXPECT_EQ(sign.count() + open.count() + playing.count() + volume.count() + arrange.count() + autolaunch.count(), 0);
}

TEST_F(PreferencesTest, IdlePassWritesNothingAndTellsNobody) {
    Preferences& p = make();
    p.setPlayingVideoSign(QStringLiteral("abc"));
    p.setScreenIndex(3);
    p.setAlreadyImportVideo(true);
    p.setAutolaunch(false);
    p.updateUserDefaultFromDisk();  // flushes the two setters that do not synchronize
    // Captured after the flushing pass, so only the idle passes below are measured.
    const auto before = fileState();
    EXPECT_EQ(notificationsDuring([&] {
                  for (int pass = 0; pass < 3; ++pass)
                      p.updateUserDefaultFromDisk();
              }),
              0);
    EXPECT_EQ(fileState(), before);
}

TEST_F(PreferencesTest, OtherProgramsValuesAreTakenInWithoutBeingWrittenBack) {
    Preferences& p = make();
    writeFromOutside(K::screenIndex, 4);
    writeFromOutside(K::volume, 0.25);
    writeFromOutside(K::autolaunch, false);
    const auto before = fileState();
    // Three keys changed outside, and each produces exactly one notification.
    EXPECT_EQ(notificationsDuring([&] { p.updateUserDefaultFromDisk(); }), 3);
    EXPECT_EQ(p.screenIndex(), 4);
    EXPECT_FLOAT_EQ(p.volume(), 0.25f);
    EXPECT_FALSE(p.autolaunch());
    // A write here could land over a newer value the other program wrote since the read.
    EXPECT_EQ(fileState(), before);
}

// Change detection must not depend on size or modification time. The rewrite keeps the length, and
// utimensat restores both old times.
TEST_F(PreferencesTest, FileRewrittenAtTheSameSizeWithinTheSameMillisecondIsReadAgain) {
    Preferences& p = make();
    p.setScreenIndex(1);
    p.updateUserDefaultFromDisk();
    // The other program's write: same size, new file, the very same modification time.
    struct stat old {};
    ASSERT_EQ(::stat(QFile::encodeName(suite->filePath()).constData(), &old), 0);
    QByteArray bytes = fileState().first;
    ASSERT_TRUE(bytes.contains("ScreenIndex=1"));
    // Swapping one digit keeps the file size equal.
    bytes.replace("ScreenIndex=1", "ScreenIndex=7");
    QSaveFile rewrite(suite->filePath());
    ASSERT_TRUE(rewrite.open(QIODevice::WriteOnly));
    rewrite.write(bytes);
    ASSERT_TRUE(rewrite.commit());
    // utimensat expects access time first, then modification time; flag 0 follows symlinks.
    const timespec times[2] = {old.st_atim, old.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(suite->filePath()).constData(), times, 0), 0);

    p.updateUserDefaultFromDisk();
    // The pass has to see 7 even though size and times match the earlier file.
    EXPECT_EQ(p.screenIndex(), 7);
}

// Setters notify on every call, even when the value is unchanged. The pass, by contrast, stays
// silent on equal values (IdlePassCallsNoSetter).
TEST_F(PreferencesTest, SettingTheSameValueTwiceNotifiesTwice) {
    Preferences& p = make();
    QSignalSpy mute(&p, &Preferences::muteChanged), model(&p, &Preferences::playModelChanged);
    p.setMute(true);
    p.setMute(true);
    p.setPlayModel(2);
    p.setPlayModel(2);
    EXPECT_EQ(mute.count(), 2);
    EXPECT_EQ(model.count(), 2);
}

// When the sign changes outside, the order of notifications is fixed: the sign first, then the
// player opened, then playing.
TEST_F(PreferencesTest, ChangedSignSwitchesPlayerOnInOrder) {
    Preferences& p = make();
    p.setIsOpenPlayer(false);
    p.setIsPlaying(false);
    QStringList order;
    QObject::connect(&p, &Preferences::playingVideoSignChanged, [&] { order << "sign"; });
    QObject::connect(&p, &Preferences::isOpenPlayerChanged, [&](bool v) { order << (v ? "open:true" : "open:false"); });
    QObject::connect(&p, &Preferences::isPlayingChanged,
                     [&](bool v) { order << (v ? "playing:true" : "playing:false"); });
    writeFromOutside(K::currentVideoSign, QStringLiteral("0123456789abcdef0123456789abcdef"));
    p.updateUserDefaultFromDisk();
    EXPECT_EQ(order, (QStringList{"sign", "open:true", "playing:true"}));
    EXPECT_EQ(p.playingVideoSign().value_or(QString()), QStringLiteral("0123456789abcdef0123456789abcdef"));
}

// A key removed outside becomes an empty string rather than nullopt. The empty value is written
// back to the suite, and the player is opened once.
TEST_F(PreferencesTest, RemovedSignBecomesEmptyTextInPropertyAndSuite) {
    Preferences& p = make();
    p.setPlayingVideoSign(QStringLiteral("abc"));
    p.setIsOpenPlayer(false);
    writeFromOutside(K::currentVideoSign, QVariant());
    QSignalSpy open(&p, &Preferences::isOpenPlayerChanged);
    p.updateUserDefaultFromDisk();
    ASSERT_TRUE(p.playingVideoSign().has_value());
    EXPECT_TRUE(p.playingVideoSign()->isEmpty());
    EXPECT_TRUE(suite->contains(K::currentVideoSign));
    EXPECT_EQ(suite->string(K::currentVideoSign).value_or(QStringLiteral("x")), QString());
    EXPECT_EQ(open.count(), 1);
    EXPECT_TRUE(p.isOpenPlayer());
    // And that is stable: the next pass sees "" == "".
    QSignalSpy sign(&p, &Preferences::playingVideoSignChanged);
    p.updateUserDefaultFromDisk();
    EXPECT_EQ(sign.count(), 0);
}

// Through the setter, nullopt removes the key, unlike a removal seen on disk.
TEST_F(PreferencesTest, SettingAbsentSignRemovesKey) {
    Preferences& p = make();
    p.setPlayingVideoSign(QStringLiteral("abc"));
    EXPECT_TRUE(suite->contains(K::currentVideoSign));
    p.setPlayingVideoSign(std::nullopt);
    EXPECT_FALSE(suite->contains(K::currentVideoSign));
}

// The playing notification fires even though isPlaying was already true, as asserted at 279.
TEST_F(PreferencesTest, OpenPlayerTurningTrueAlwaysNotifiesPlaying) {
    Preferences& p = make();
    p.setIsOpenPlayer(false);
    ASSERT_TRUE(p.isPlaying());
    QSignalSpy playing(&p, &Preferences::isPlayingChanged);
    writeFromOutside(K::isOpenPlayer, true);
    p.updateUserDefaultFromDisk();
    EXPECT_EQ(playing.count(), 1);
    EXPECT_TRUE(p.isPlaying());

    // Turning it off leaves the playing flag alone.
    playing.clear();
    writeFromOutside(K::isOpenPlayer, false);
    p.updateUserDefaultFromDisk();
    EXPECT_EQ(playing.count(), 0);
}

// Five outside values arrive through the pass; monitorArrange is notified once.
TEST_F(PreferencesTest, ExternalChangesComeBackThroughTheSetters) {
    Preferences& p = make();
    writeFromOutside(K::monitorArrange, 2);
    writeFromOutside(K::screenIndex, 1);
    writeFromOutside(K::playModel, 1);
    writeFromOutside(K::mute, true);
    writeFromOutside(K::autolaunch, false);
    QSignalSpy arrange(&p, &Preferences::monitorArrangeChanged);
    p.updateUserDefaultFromDisk();
    EXPECT_EQ(arrange.count(), 1);
    EXPECT_EQ(p.monitorArrange(), 2);
    EXPECT_EQ(p.screenIndex(), 1);
    EXPECT_EQ(p.playModel(), 1);
    EXPECT_TRUE(p.mute());
    EXPECT_FALSE(p.autolaunch());
}

// The string "nan" falls back to 0.5. Allowing at most one notification over three passes shows
// the sanitized value is not re-applied each time.
TEST_F(PreferencesTest, BadStoredVolumeIsSanitizedAndSettles) {
    Preferences& p = make();
    QSignalSpy volume(&p, &Preferences::volumeChanged);
    writeFromOutside(K::volume, QStringLiteral("nan"));
    p.updateUserDefaultFromDisk();
    EXPECT_FLOAT_EQ(p.volume(), 0.5f);
    p.updateUserDefaultFromDisk();  // no endless re-apply
    p.updateUserDefaultFromDisk();
    EXPECT_LE(volume.count(), 1);

    writeFromOutside(K::volume, 7.5);
    p.updateUserDefaultFromDisk();
    // 7.5 is clamped to the top of the range, 1.0.
    EXPECT_FLOAT_EQ(p.volume(), 1.0f);
    writeFromOutside(K::volume, -3);
    p.updateUserDefaultFromDisk();
    // -3 is clamped to 0.0.
    EXPECT_FLOAT_EQ(p.volume(), 0.0f);
    writeFromOutside(K::volume, QStringLiteral("loud"));
    p.updateUserDefaultFromDisk();
    // Unparseable text falls back to 0.5, like "nan".
    EXPECT_FLOAT_EQ(p.volume(), 0.5f);
    EXPECT_FALSE(std::isnan(p.volume()));
}

TEST_F(PreferencesTest, AutolaunchAndImportFlagDoNotSynchronize) {
    Preferences& p = make();
    p.setAutolaunch(false);
    p.setAlreadyImportVideo(true);
    // Nothing reached the file yet. (Read the bytes: a second QSettings in this process would
    // share the first one's cache.)
    auto fileText = [&] {
        QFile f(suite->filePath());
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    };
    // The true comes from registration, which already wrote autolaunch.
    EXPECT_TRUE(fileText().contains(QStringLiteral("autolaunch=true")));
    EXPECT_FALSE(fileText().contains(K::alreadyImportVideo));
    // A synchronizing setter flushes them too.
    p.setMute(true);
    EXPECT_TRUE(fileText().contains(QStringLiteral("autolaunch=false")));
    EXPECT_TRUE(fileText().contains(QStringLiteral("alreadyImportVideo=true")));
}

// A text that is not a number reads as 0 for an integer, while "1" reads as true for a bool.
TEST_F(PreferencesTest, WrongTypesReadThroughTypedReaders) {
    suite->setObject(K::monitorArrange, QStringLiteral("two"));
    suite->setObject(K::mute, QStringLiteral("1"));
    suite->synchronize();
    Preferences& p = make();
    EXPECT_EQ(p.monitorArrange(), 0);
    EXPECT_TRUE(p.mute());
}

// Each write is judged by its own outcome: QSettings keeps the first error it met (a refused
// write, or a damaged file read at the start) for the object's life.
TEST_F(PreferencesTest, EachChangeTheFileRefusesIsToldAndTheNextWriteLandsWhateverCameBefore) {
    // Two starts are tried: no file at all, and an INI whose section header is never closed.
    const struct {
        const char* name;
        QByteArray startingFile;  // empty: none
    } starts[] = {{"a fresh file", {}}, {"a damaged file", "[General\nVolume=0.1\n"}};
    for (const auto& start : starts) {
        SCOPED_TRACE(start.name);
        const QString path = dir.filePath(QStringLiteral("%1.ini").arg(start.name));
        if (!start.startingFile.isEmpty()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(start.startingFile);
        }
        platform::DefaultsSuite own(path);
        // Only the damaged file makes the suite unusable from the start.
        EXPECT_EQ(own.isUsable(), start.startingFile.isEmpty());
        Preferences settings(own);
        QSignalSpy told(&settings, &Preferences::settingsNotWritten);
        QSignalSpy written(&settings, &Preferences::settingsWritten);
        settings.setVolume(0.3f);
        EXPECT_EQ(told.count(), 0);
        // A directory where the file was: no write can replace it (whatever the user's rights).
        QFile::remove(path);
        // The directory takes the file's path, so every later write is refused until it is
        // removed.
        ASSERT_TRUE(QDir().mkdir(path));
        settings.setMute(true);
        settings.setVolume(0.75f);
        settings.setIsOpenPlayer(true);
        ASSERT_EQ(told.count(), 3);  // every refused change, not the first alone
        EXPECT_EQ(told.first().first().toString(), path);
        EXPECT_FLOAT_EQ(settings.volume(), 0.75f);  // the change holds in the program
        // flush reports false while changes are pending, and no written signal is sent.
        EXPECT_FALSE(settings.flush());
        EXPECT_EQ(written.count(), 0);

        // Room again: the next write carries the refused changes and is taken for written.
        ASSERT_TRUE(QDir().rmdir(path));
        // This write must carry the three refused changes as well as its own.
        settings.setScreenIndex(2);
        EXPECT_TRUE(settings.flush());
        EXPECT_EQ(told.count(), 3);
        EXPECT_EQ(written.count(), 1);
        // Even the suite that started damaged is usable after a successful write.
        EXPECT_TRUE(own.isUsable());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        for (const char* line : {"Mute=true", "Volume=0.75", "IsOpenPlayer=true", "ScreenIndex=2"})
            EXPECT_TRUE(text.contains(line)) << line << " in " << text.toStdString();
    }
}

// The worker must apply changes in call order and never emit an older value after a re-read.
TEST_F(PreferencesTest, OnTheWorkerChangesLandInOrderAndAStaleReadNeverTakesOneBack) {
    Preferences& p = make();
    p.startBackgroundStore();
    QSignalSpy told(&p, &Preferences::screenIndexChanged);
    // Another program writes meanwhile, so the worker reads the file between our changes.
    for (qint64 i = 1; i <= 60; ++i) {
        p.setScreenIndex(i);
        // The outside program writes mute at i = 10, 20, …, 60: false for 10, 30, 50 and true for
        // 20, 40, 60.
        if (i % 10 == 0)
            writeFromOutside(K::mute, i % 20 == 0);
        // processEvents lets queued work from the worker run between changes.
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(p.flush());
    EXPECT_EQ(p.screenIndex(), 60);
    qint64 last = 0;
    // The values must strictly increase; a stale re-read would emit a smaller one.
    for (const QList<QVariant>& change : told) {
        EXPECT_GT(change.first().toLongLong(), last) << "a re-read put an older value back";
        last = change.first().toLongLong();
    }
    EXPECT_EQ(last, 60);
    // True because the last outside write, at i = 60, has 60 % 20 == 0.
    EXPECT_TRUE(p.mute());  // the other program's last write
    EXPECT_TRUE(fileState().first.contains("ScreenIndex=60"));
}
