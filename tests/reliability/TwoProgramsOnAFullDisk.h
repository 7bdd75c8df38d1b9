#pragma once
// Two programs over one settings file on a 64 KiB tmpfs (the settings folder of this process's
// XDG folders), each a settings child over Preferences::shared(). Program A changes the video and
// the play mode while the disk is full; the space comes back; program B then makes three choices.
// The round counts what happens in the folder. Needs the right to mount; the test and the
// benchmark share it.
#include "platform/DefaultsSuite.h"
#include "shared/AppInfo.h"
#include "shared/Preferences.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <unistd.h>

namespace fulldisk {
struct Figures {
    QString skipped;         // why the round could not run; empty when it ran
    bool told = false;       // A was told its change was refused
    int triesWhileFull = 0;  // A's writes begun (QSettings' lock file opened) in the full window
    qint64 landedMs = -1;    // from the space's return until A's change was in the file; -1: never
    int writesAfter = 0;     // the file replaced from the space's return to the window's end
    int choicesKept = 0;     // B's three choices in the file at the end
};

// QSettings' lock file opened and the settings file renamed into the folder, counted by inotify.
class FolderEvents {
public:
    FolderEvents(const QString& folder, const QString& fileName) : name_(QFile::encodeName(fileName)) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN | IN_MOVED_TO);
    }
    ~FolderEvents() { ::close(fd_); }
    void drain() {
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + n;
                 at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len) {
                const auto* e = reinterpret_cast<inotify_event*>(at);
                const QByteArray name(e->len ? e->name : "");
                // Every write QSettings begins takes its lock file first.
                if ((e->mask & IN_OPEN) && name == name_ + ".lock")
                    ++begun;
                if ((e->mask & IN_MOVED_TO) && name == name_)
                    ++replaced;
            }
    }
    // Waits (blocking this thread) until the file is replaced once more.
    bool waitReplaced(int ms) {
        const int before = replaced;
        pollfd p{fd_, POLLIN, 0};
        while (replaced == before && ::poll(&p, 1, ms) > 0)
            drain();
        return replaced > before;
    }
    int begun = 0, replaced = 0;

private:
    int fd_ = -1;
    QByteArray name_;
};

class Child {
public:
    explicit Child(const QString& program) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, {QStringLiteral("serve"), QStringLiteral("-")});
    }
    ~Child() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished();
    }
    void send(const QByteArray& line) { process_.write(line + '\n'); }
    bool waitForLine(const QByteArray& line, int ms) {
        return QTest::qWaitFor(
            [&] {
                output_ += process_.readAllStandardOutput();
                return output_.contains(line + '\n');
            },
            ms);
    }

private:
    QProcess process_;
    QByteArray output_;
};

inline QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A 64 KiB tmpfs over the folder: why it could not be mounted, empty when it was.
inline QString mountSmallDisk(const QString& folder) {
    QDir().mkpath(folder);
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") == 0)
        return QString();
    return QStringLiteral("no tmpfs mount here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
}

// Fills the disk with one file, whose removal brings the space back; its path (empty: none made).
inline QString fill(const QString& folder) {
    QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return QString();
    while (filler.write(QByteArray(4096, 'f')) == 4096) {
    }
    return filler.fileName();
}

// `fullMs`: how long the disk stays full after A was told; `afterMs`: how long A's change may take
// to land once the space is back, and the window after B's choices.
inline Figures runRound(const QString& childProgram, int fullMs, int afterMs) {
    Figures figures;
    const QString folder = AppInfo::directory(platform::DirectoryKind::Preferences);
    figures.skipped = mountSmallDisk(folder);
    if (!figures.skipped.isEmpty())
        return figures;
    const QString fileName = AppInfo::appGroup() + QStringLiteral(".ini");
    const QString path = QDir(folder).filePath(fileName);
    {
        platform::DefaultsSuite suite(path);
        Preferences::registerSharedDefaults(suite);
        suite.setObject(PreferencesKey::currentVideoSign, QStringLiteral("first"));
        suite.setInteger(PreferencesKey::playModel, 0);
        suite.synchronize();
    }
    {
        Child a(childProgram), b(childProgram);
        if (a.waitForLine("ready", 20000) && b.waitForLine("ready", 20000)) {
            FolderEvents events(folder, fileName);
            const QString filler = fill(folder);
            a.send("CurrentVideoSign second");
            a.send("PlayModel 1");
            figures.told = a.waitForLine("told", 20000);
            events.drain();
            events.begun = 0;
            QTest::qWait(fullMs);
            events.drain();
            figures.triesWhileFull = events.begun;

            events.replaced = 0;
            QFile::remove(filler);
            QElapsedTimer clock;
            clock.start();
            if (QTest::qWaitFor([&] { return contents(path).contains("CurrentVideoSign=second"); }, afterMs))
                figures.landedMs = clock.elapsed();
            for (const char* choice : {"CurrentVideoSign third", "PlayModel 2", "Volume 0.25"})
                b.send(choice);
            b.waitForLine("set Volume", 5000);
            QTest::qWait(afterMs);
            events.drain();
            figures.writesAfter = events.replaced;
            const QByteArray written = contents(path);
            for (const char* line : {"CurrentVideoSign=third", "PlayModel=2", "Volume=0.25"})
                figures.choicesKept += written.contains(line) ? 1 : 0;
        } else {
            figures.skipped = QStringLiteral("the settings children did not start");
        }
    }
    ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    return figures;
}
}  // namespace fulldisk
