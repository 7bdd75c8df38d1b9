// The settings of two programs on a full disk (TwoProgramsOnAFullDisk.h), once for each settings
// child given (the build's, and a baseline's if any), and how long a change stays unwritten on a
// plain disk: from the setter to the file replaced. Needs the right to mount a tmpfs.
// Usage: full_disk_bench CHILD [BASELINE_CHILD]
#include "TwoProgramsOnAFullDisk.h"

#include <QCoreApplication>
#include <QThread>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>
#include <cstdio>
#include <vector>

namespace {
void printRound(const char* who, const fulldisk::Figures& f) {
    if (!f.skipped.isEmpty()) {
        std::printf("full_disk_%s: skipped (%s)\n", who, qPrintable(f.skipped));
        return;
    }
    std::printf(
        "full_disk_%s: told %s, tries in 10 s while full %d, file replaced %d times from the space's return to 10 s "
        "after the other's choices, "
        "other program's choices kept %d of 3, refused change landed after %lld ms\n",
        who, f.told ? "yes" : "no", f.triesWhileFull, f.writesAfter, f.choicesKept, f.landedMs);
}

// Setter to file on this process's worker, as the window's changes go.
void unwrittenTime() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.ini"));
    platform::DefaultsSuite suite(path);
    Preferences::registerSharedDefaults(suite);
    Preferences settings(suite);
    settings.startBackgroundStore();
    settings.flush();
    fulldisk::FolderEvents events(dir.path(), QStringLiteral("plain.ini"));
    std::vector<double> ms;
    for (int i = 1; i <= 50; ++i) {
        QElapsedTimer clock;
        clock.start();
        settings.setScreenIndex(i);
        if (events.waitReplaced(5000))
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
        QThread::msleep(20);  // one change at a time, as a user makes them
    }
    std::sort(ms.begin(), ms.end());
    if (ms.empty())
        return;
    std::printf("settings_unwritten_after_setter: median %.1f ms, max %.1f ms (%zu changes on the plain disk)\n",
                ms[ms.size() / 2], ms.back(), ms.size());
}
}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: full_disk_bench CHILD [BASELINE_CHILD]\n");
        return 2;
    }
    std::optional<fulldisk::Figures> baseline;
    if (argc > 2) {
        baseline = fulldisk::runRound(QString::fromLocal8Bit(argv[2]), 10000, 10000);
        printRound("baseline", *baseline);
    }
    const fulldisk::Figures now = fulldisk::runRound(QString::fromLocal8Bit(argv[1]), 10000, 10000);
    printRound("this_build", now);
    if (baseline && baseline->skipped.isEmpty() && now.skipped.isEmpty())
        std::printf("full_disk_ratios: tries while full %.3fx, writes after %.3fx, choices kept %d -> %d\n",
                    now.triesWhileFull / std::max(1.0, double(baseline->triesWhileFull)),
                    now.writesAfter / std::max(1.0, double(baseline->writesAfter)), baseline->choicesKept,
                    now.choicesKept);
    unwrittenTime();
    return 0;
}
