// Tavvel as a user gets it: installed into a prefix, started on empty folders, moved, cut short,
// missing its player, started from its menu entry; the desktop files; the Debian package.
#include "MainWindow/startup/AppDelegate.h"
#include "platform/AppLauncher.h"
#include "platform/BusName.h"
#include "platform/DefaultsSuite.h"
#include "platform/LoginItem.h"
#include "shared/AppInfo.h"
#include "shared/Preferences.h"
#include "support/MainWindowTestSupport.h"
#include "support/ProcessHelpers.h"
#include "support/ServiceStandIn.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {
// Used both as a session-bus name (ownerPid, endOwnerOf) and, for the helper, as the base name of
// the autostart entry that loginItem builds.
const QString kHelper = QString::fromLatin1(platform::kHelperIdentifier);
const QString kMain = QString::fromLatin1(platform::kMainAppIdentifier);

// Exit code (-1 when it did not end by itself) and output of a command.
std::pair<int, QByteArray> run(const QString& program, const QStringList& arguments) {
    QProcess process;
    // Merging stderr into stdout makes the returned bytes hold both streams in the order they were
    // written, so a failing EXPECT prints everything the command said.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A command still running after 240000 ms (four minutes), or one that crashed, gives -1. A
    // hang or a crash therefore cannot pass as exit code 0. The output is read either way, so a
    // failure message can still show it.
    const bool ended = process.waitForFinished(240000) && process.exitStatus() == QProcess::NormalExit;
    return {ended ? process.exitCode() : -1, process.readAll()};
}

// `cmake --install` of this build into a new folder of `root`, named as the kernel names it.
QString install(const QTemporaryDir& root, const QString& name) {
    // canonicalFilePath resolves any symbolic link in the temporary folder's path. The prefix then
    // matches what /proc/<pid>/exe reports for a program started from it, which
    // expectPlayerAndLoginItemOf compares exactly.
    const QString prefix = QFileInfo(root.path()).canonicalFilePath() + u'/' + name;
    // The arguments go straight to cmake with no shell. A prefix name with spaces or a '$', as in
    // the menu-entry test, therefore reaches it unchanged.
    const auto [code, output] = run(
        QStringLiteral(CMAKE_COMMAND),
        {QStringLiteral("--install"), QStringLiteral(BUILD_TREE), QStringLiteral("--prefix"), prefix});
    // EXPECT rather than ASSERT: a failed install still returns the prefix, and the caller's later
    // checks fail on the files that are not there.
    EXPECT_EQ(code, 0) << output.toStdString();
    return prefix;
}

QString helperIn(const QString& prefix) {
    // HELPER_DIR is a string literal from the build, pasted into the path at compile time. Every
    // test locates the installed player through this one path.
    return prefix + QStringLiteral("/" HELPER_DIR "/TavvelHelper");
}

qint64 ownerPid(const QString& name) {
    // servicePid asks the bus for the process holding the name. An invalid reply, as when no one
    // owns the name, becomes -1, so callers test pid > 0.
    const QDBusReply<uint> reply = QDBusConnection::sessionBus().interface()->servicePid(name);
    return reply.isValid() ? qint64(reply.value()) : -1;
}

// Ends the owner of `name`, should one be left, and waits until the name is free.
void endOwnerOf(const QString& name) {
    // Only a positive pid is signalled, so a name that is already free costs just the wait.
    // Waiting on the name, not on the process, means the next start finds the name free.
    if (const qint64 pid = ownerPid(name); pid > 0)
        testsupport::signalProcess(pid, SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !platform::isBusNameOwned(name); }, 20000)) << name.toStdString();
}

// The value of `key` in a desktop entry's main group.
QString entryValue(const QString& path, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Returns the value of the first line that starts with key followed by '='. The '=' keeps a
    // key such as Exec from matching a longer key that starts with it. For example,
    // "Exec=/p/bin/Tavvel" gives "/p/bin/Tavvel". An unreadable file or a missing key gives an
    // empty string.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key.toUtf8() + '='))
            return QString::fromUtf8(line.mid(key.size() + 1));
    return {};
}
}  // namespace

// The installed programs start on folders of each test's own (settings, library, login item) and
// no program outlives its test, so nothing one test leaves reaches the next.
class InstalledTavvel : public ::testing::Test {
protected:
    void SetUp() override {
        // The four folders sit under home_, a fresh temporary folder for each test. environment()
        // points the XDG variables at them.
        for (const char* name : {"data", "config", "cache", "runtime"})
            ASSERT_TRUE(QDir().mkpath(home_.filePath(QLatin1String(name))));
        // The runtime folder gets owner-only permissions (0700), the mode the XDG base directory
        // rules ask of XDG_RUNTIME_DIR. Qt warns about a runtime folder with looser permissions.
        QFile::setPermissions(home_.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void TearDown() override {
        // Ends whatever either installed program left running, so both bus names are free for the
        // next test. A name still taken after 20 seconds fails this test.
        endOwnerOf(kHelper);
        endOwnerOf(kMain);
    }

    QProcessEnvironment environment(const QString& serviceUrl) const {
        // Starts from the test's own environment, so variables such as the session bus address
        // carry over. Only the XDG homes are redirected. For "data", the loop sets XDG_DATA_HOME
        // to <home_>/data.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"data", "config", "cache"})
            env.insert(QStringLiteral("XDG_%1_HOME").arg(QString::fromLatin1(name).toUpper()),
                       home_.filePath(QLatin1String(name)));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("TAVVEL_SERVICE_URL"), serviceUrl);
        return env;
    }
    void startTavvel(QProcess& process, const QString& prefix, const QString& serviceUrl) const {
        process.setProcessEnvironment(environment(serviceUrl));
        // The program is started by its full path under the given prefix, with no arguments. A
        // renamed prefix is therefore started from where it now is.
        process.start(prefix + QStringLiteral("/" BIN_DIR "/Tavvel"), {});
    }
    QString loginItem() const {
        // The result is <home_>/config/autostart/<kHelper>.desktop, inside the test's own config
        // home.
        return home_.filePath(QStringLiteral("config/autostart/") + kHelper + QStringLiteral(".desktop"));
    }
    bool loginItemStarts(const QString& program) const {
        // True only when the entry's Exec value equals desktopEntryExec's form of that single
        // program path. A missing entry reads as empty and so gives false.
        return entryValue(loginItem(), QStringLiteral("Exec")) == platform::desktopEntryExec({program});
    }
    // A setting both programs share, as the installed ones wrote it.
    std::optional<QString> writtenSetting(const QString& key) const {
        const QString group = AppInfo::appGroup();
        // %1 is filled twice with the app group, giving data/<group>/Preferences/<group>.ini under
        // the test's data home. An empty optional means no value for the key was read.
        return platform::DefaultsSuite(home_.filePath(QStringLiteral("data/%1/Preferences/%1.ini").arg(group)))
            .string(key);
    }

    // Waits for the player of `prefix` to own its name and the login item to name it, then stops
    // the player, which ends Tavvel too.
    void expectPlayerAndLoginItemOf(const QString& prefix, QProcess& tavvel) const {
        // The limit is 90 seconds, which leaves room for a first start's sample import. If it runs
        // out, Tavvel's output so far is printed.
        ASSERT_TRUE(QTest::qWaitFor([] { return ownerPid(kHelper) > 0; }, 90000)) << tavvel.readAll().toStdString();
        // /proc/<pid>/exe links to the running binary. This proves the name is held by the player
        // of this prefix, not by one from an earlier install or an old path.
        EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(ownerPid(kHelper))).symLinkTarget(), helperIn(prefix));
        EXPECT_TRUE(loginItemStarts(helperIn(prefix)));
        // Stopping the player is what makes Tavvel finish here. The name must then be released
        // before the caller starts another player.
        testsupport::signalProcess(ownerPid(kHelper), SIGTERM);
        EXPECT_TRUE(tavvel.waitForFinished(20000));
        EXPECT_TRUE(QTest::qWaitFor([] { return !platform::isBusNameOwned(kHelper); }, 20000));
    }

    // A temporary folder per fixture, removed with it. Every path the installed programs write to
    // points into it.
    QTemporaryDir home_;
};

TEST_F(InstalledTavvel, StartsItsOwnPlayerAndTheLoginItemFollowsAMove) {
    QTemporaryDir root;
    const QString first = install(root, QStringLiteral("first"));
    // The same unreachable address serves all three starts, so none of them gets answers from a
    // service.
    const QString offline = testsupport::refusedServiceUrl();
    QProcess tavvel;  // on empty folders: the samples are imported first
    startTavvel(tavvel, first, offline);
    expectPlayerAndLoginItemOf(first, tavvel);

    const QString moved = QFileInfo(first).absolutePath() + QStringLiteral("/moved");
    // Renaming the prefix moves both programs at once. The second start must find the player at
    // its new path and must rewrite the login item's Exec to that path.
    ASSERT_TRUE(QDir().rename(first, moved));
    QProcess again;
    startTavvel(again, moved, offline);
    expectPlayerAndLoginItemOf(moved, again);

    // Without its player it says where it looked, once, and leaves the entry as it was.
    ASSERT_TRUE(QFile::remove(helperIn(moved)));
    QProcess without;
    startTavvel(without, moved, offline);
    // The expected line lists both places in order: the BIN_DIR folder beside Tavvel, then the
    // helper folder. They are separated by ", " and the line ends with a newline.
    const QByteArray line = "TavvelHelper not found, looked in: " + moved.toUtf8() + "/" BIN_DIR "/TavvelHelper, " +
                            helperIn(moved).toUtf8() + "\n";
    QByteArray output;
    // Output arrives in pieces, so each poll appends to what was already read. A line split across
    // two reads is still found.
    EXPECT_TRUE(QTest::qWaitFor([&] { return (output += without.readAll()).contains(line); }, 30000))
        << output.toStdString();
    without.terminate();
    EXPECT_TRUE(without.waitForFinished(15000));
    // Output left after termination is counted as well, so a report written late still counts.
    // Exactly one report is required.
    EXPECT_EQ((output + without.readAll()).count("TavvelHelper not found"), 1);
    // The entry still names the player path the previous start wrote, even though that file is now
    // gone.
    EXPECT_TRUE(loginItemStarts(helperIn(moved)));
}

TEST_F(InstalledTavvel, AFirstStartCutShortGetsItsLoginItemAtTheNext) {
    QTemporaryDir root;
    const QString prefix = install(root, QStringLiteral("usr"));
    testsupport::ServiceStandIn standIn;  // the import waits on an answer about each sample
    ASSERT_TRUE(standIn.start());
    standIn.setReply(504, testsupport::ScriptedReply::stall());
    QProcess cut;
    startTavvel(cut, prefix, standIn.baseUrl());
    const auto asked = [&] {
        return std::any_of(standIn.requests().cbegin(), standIn.requests().cend(),
                           [](const auto& r) { return r.code == 504; });
    };
    ASSERT_TRUE(QTest::qWaitFor(asked, 60000));
    // SIGKILL rather than SIGTERM, so Tavvel runs no shutdown code at all. The first start ends
    // abruptly.
    testsupport::signalProcess(cut.processId(), SIGKILL);
    ASSERT_TRUE(cut.waitForFinished(10000));
    // The version setting was already written but no login item yet. That half-done state is what
    // the next start has to complete.
    EXPECT_TRUE(writtenSetting(QStringLiteral("appVersion")).has_value());
    EXPECT_FALSE(QFile::exists(loginItem()));

    QProcess next;
    // The second start is offline, yet it must still end with its player running and the login
    // item naming that player.
    startTavvel(next, prefix, testsupport::refusedServiceUrl());
    expectPlayerAndLoginItemOf(prefix, next);
}

TEST_F(InstalledTavvel, AlertNamesThePlacesLookedAt) {
    AppDelegate delegate(MainParts::make());  // no player beside this test program, nor in a libexec folder near it
    // This runs in the test process itself. The calls below find no player, so the expected alert
    // comes from here.
    delegate.launchHelperIfNotRunning();
    delegate.setLoginItemEnabled(true);  // while the alert is open, no second one
    // Visible top-level widgets are matched by the alert's object name. Exactly one must be open,
    // which shows that enabling the login item did not add a second alert.
    QList<QMessageBox*> alerts;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("helperMissingAlert") && widget->isVisible())
            alerts << qobject_cast<QMessageBox*>(widget);
    ASSERT_EQ(alerts.size(), 1);
    // A non-empty accessible name gives screen readers something to announce for the alert.
    EXPECT_FALSE(alerts[0]->accessibleName().isEmpty());
    // The text must end with the two places looked at, one per line: the test program's folder,
    // then HELPER_DIR beside its parent. cleanPath resolves the '..' in the second path.
    const QString here = QCoreApplication::applicationDirPath();
    EXPECT_TRUE(alerts[0]->informativeText().endsWith(
        here + QStringLiteral("/TavvelHelper\n") +
        QDir::cleanPath(here + QStringLiteral("/../" HELPER_DIR "/TavvelHelper"))))
        << alerts[0]->informativeText().toStdString();
    // With no player found, enabling the login item left no autostart entry in the test's config
    // home.
    EXPECT_FALSE(QFile::exists(platform::autostartEntryPath(kHelper)));
    // Closing the alert keeps it from staying among the top-level widgets that later tests search.
    alerts[0]->close();
}

// A prefix in a home folder, whose bin/ the session's PATH lacks: GLib's launcher starts the menu
// entry on an X display, and the window carries the icon and the class that docks match to it.
TEST_F(InstalledTavvel, TheMenuEntryOfAPrefixStartsItOffThePathWithItsIcon) {
    // The test is skipped, not failed, on machines without an X server or these tools.
    for (const char* tool : {"Xvfb", "gio", "xdotool", "xprop"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    QTemporaryDir root;
    // The folder name holds spaces and a literal $USER. This checks that the entry's Exec line and
    // gio's launch still treat it as one path.
    const QString prefix = install(root, QStringLiteral("home of $USER/.local"));
    const QString entry = prefix + QStringLiteral("/" DATA_DIR "/applications/" APP_ID ".desktop");
    // The entry must name Tavvel by its absolute installed path, because the PATH used below does
    // not include the prefix's bin folder.
    EXPECT_EQ(entryValue(entry, QStringLiteral("Exec")),
              platform::desktopEntryExec({prefix + QStringLiteral("/" BIN_DIR "/Tavvel")}));
    const auto [valid, complaints] = run(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(valid, 0) << complaints.toStdString();

    QProcess display;  // it writes its display number once it accepts clients
    // -displayfd 1 makes Xvfb choose a free display number and write it to stdout. -nolisten tcp
    // keeps clients to local sockets.
    display.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QByteArray number;
    // Reads accumulate until the newline after the number. For example, "99\n" becomes DISPLAY=:99
    // below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (number += display.readAllStandardOutput()).endsWith('\n'); }, 30000));
    QProcessEnvironment env = environment(testsupport::refusedServiceUrl());
    // PATH is narrowed to the system folders, so the prefix's bin folder is not on it.
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("DISPLAY"), u':' + QString::fromLatin1(number.trimmed()));
    // xcb makes Qt use the Xvfb display rather than another platform plugin.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The log file is opened again on each call, so a failure message shows everything gio wrote
    // up to that point.
    const auto log = [&] {
        QFile file(home_.filePath(QStringLiteral("launched.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    };
    QProcess launcher;
    launcher.setProcessEnvironment(env);
    launcher.setStandardOutputFile(home_.filePath(QStringLiteral("launched.log")));
    // stdout truncates the file and stderr appends to it, so both streams end up in one
    // launched.log.
    launcher.setStandardErrorFile(home_.filePath(QStringLiteral("launched.log")), QIODevice::Append);
    launcher.start(QStringLiteral("gio"), {QStringLiteral("launch"), entry});
    ASSERT_TRUE(launcher.waitForFinished(30000));
    ASSERT_EQ(launcher.exitCode(), 0) << log();
    // Tavvel owning its main bus name within 60 seconds shows the launch worked. The /proc link
    // then confirms that the prefix's own binary is the one running.
    ASSERT_TRUE(QTest::qWaitFor([] { return ownerPid(kMain) > 0; }, 60000)) << log();
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(ownerPid(kMain))).symLinkTarget(),
              prefix + QStringLiteral("/" BIN_DIR "/Tavvel"));

    // Runs an X tool with the same environment, so it talks to this Xvfb display. Only stdout is
    // returned, after at most 10 seconds.
    const auto onDisplay = [&](const QString& tool, const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(tool, arguments);
        process.waitForFinished(10000);
        return process.readAllStandardOutput();
    };
    QByteArray window;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // xdotool prints the ids of the visible windows of Tavvel's pid, one per line. The
            // first id is kept, and an empty result retries until 60 seconds pass.
            window = onDisplay(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                           QStringLiteral("--pid"), QString::number(ownerPid(kMain))})
                         .split('\n')
                         .value(0);
            return !window.isEmpty();
        },
        60000))
        << log();
    const QByteArray properties = onDisplay(
        QStringLiteral("xprop"), {QStringLiteral("-id"), QString::fromLatin1(window), QStringLiteral("WM_CLASS"),
                                  QStringLiteral("_NET_WM_ICON")});
    const QString wmClass = entryValue(entry, QStringLiteral("StartupWMClass"));
    EXPECT_FALSE(wmClass.isEmpty());
    // xprop prints WM_CLASS as two quoted strings, the class last. Matching ', "<class>"' at the
    // line's end checks that the class equals the entry's StartupWMClass.
    EXPECT_TRUE(properties.contains(", \"" + wmClass.toUtf8() + "\"\n")) << properties.toStdString();
    // Besides the property header, xprop's listing of the icon must include a 16 x 16 image. On
    // failure only the first 300 bytes are shown.
    EXPECT_TRUE(properties.contains("_NET_WM_ICON(CARDINAL) = ") && properties.contains("Icon (16 x 16)"))
        << properties.left(300).toStdString();
    // The player is awaited before it is ended, since ending the player is what ends Tavvel. The
    // main name must then be freed within 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([] { return ownerPid(kHelper) > 0; }, 90000)) << log();
    endOwnerOf(kHelper);  // the player ends Tavvel with it
    EXPECT_TRUE(QTest::qWaitFor([] { return !platform::isBusNameOwned(kMain); }, 20000));
    // Xvfb is stopped last, after both programs that used its display are gone.
    display.terminate();
    EXPECT_TRUE(display.waitForFinished(10000));
}

TEST(InstalledFiles, DesktopEntryAndMetainfoValidate) {
    QTemporaryDir root;
    const QString share = install(root, QStringLiteral("usr")) + QStringLiteral("/" DATA_DIR "/");
    // Each check is a program followed by its arguments. check.mid(1) passes everything after the
    // program name.
    for (const QStringList& check :
         {QStringList{QStringLiteral("desktop-file-validate"),
                      share + QStringLiteral("applications/" APP_ID ".desktop")},
          QStringList{QStringLiteral("appstreamcli"), QStringLiteral("validate"), QStringLiteral("--no-net"),
                      QStringLiteral("--pedantic"), share + QStringLiteral("metainfo/" APP_ID ".metainfo.xml")}}) {
        const auto [code, output] = run(check[0], check.mid(1));
        EXPECT_EQ(code, 0) << output.toStdString();
    }
    // One scalable icon, two sizes of PNG and a symbolic icon must all be present under hicolor in
    // the installed share folder.
    for (const char* icon : {"scalable/apps/" APP_ID ".svg", "48x48/apps/" APP_ID ".png", "256x256/apps/" APP_ID ".png",
                             "symbolic/apps/" APP_ID "-symbolic.svg"})
        EXPECT_TRUE(QFile::exists(share + QStringLiteral("icons/hicolor/") + QLatin1String(icon))) << icon;
}

// Whatever the build options (this build has tests and benchmarks on), what is installed reads no
// folder of code from its environment.
TEST(InstalledFiles, ProgramsLoadNoCodeFromAFolderTheEnvironmentNames) {
    QTemporaryDir root;
    const QString prefix = install(root, QStringLiteral("usr"));
    // Each installed binary is read whole. If the variable's name does not appear in its bytes,
    // the binary is taken as unable to look that variable up.
    for (const char* file : {"/" BIN_DIR "/Tavvel", "/" HELPER_DIR "/TavvelHelper"}) {
        QFile program(prefix + QLatin1String(file));
        ASSERT_TRUE(program.open(QIODevice::ReadOnly)) << file;
        EXPECT_FALSE(program.readAll().contains("TAVVEL_PLUGIN_DIR")) << file;
    }
}

TEST(DebianPackage, HoldsTheProgramsAndNamesTheLibraries) {
    QTemporaryDir out;
    // cpack builds the DEB from the build tree's configuration into the test's own temporary
    // folder.
    const auto [made, log] = run(QStringLiteral(CPACK_COMMAND),
                                 {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out.path(),
                                  QStringLiteral("--config"), QStringLiteral(BUILD_TREE "/CPackConfig.cmake")});
    ASSERT_EQ(made, 0) << log.toStdString();
    // value(0) is the first .deb found, or an empty name if none was made. With an empty name,
    // dpkg-deb fails and every contents check below fails with it.
    const QString deb = out.filePath(QDir(out.path()).entryList({QStringLiteral("*.deb")}).value(0));
    const QByteArray contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb}).second;
    for (const char* path :
         {"/usr/bin/Tavvel", "/usr/" HELPER_DIR "/TavvelHelper", "/usr/share/tavvel/samples/Aurora.mp4",
          "/usr/share/applications/" APP_ID ".desktop", "/usr/share/icons/hicolor/scalable/apps/" APP_ID ".svg",
          "/usr/share/icons/hicolor/symbolic/apps/" APP_ID "-symbolic.svg",
          "/usr/share/metainfo/" APP_ID ".metainfo.xml", "/usr/share/man/man1/Tavvel.1.gz",
          "/usr/share/doc/tavvel/copyright", "/usr/share/doc/tavvel/changelog.Debian.gz"})
        EXPECT_TRUE(contents.contains(QByteArray(" .") + path + "\n")) << path;
    // Debian's own checks of a package: no error, no warning.
    if (!QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty()) {
        const auto [clean, findings] = run(QStringLiteral("lintian"),
                                           {QStringLiteral("--fail-on"), QStringLiteral("error,warning"), deb});
        EXPECT_EQ(clean, 0) << findings.toStdString();
    }
    const QByteArray depends =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb, QStringLiteral("Depends")}).second;
    // Each library name is matched as a substring of the Depends field, so any version suffix in
    // the package name still matches.
    for (const char* library : {"libqt6core6", "libqt6widgets6", "libmpv", "libavformat", "libavcodec", "libswscale"})
        EXPECT_TRUE(depends.contains(library)) << library << " in " << depends.toStdString();
    // The preview plays with libmpv: no web engine comes with the package.
    EXPECT_FALSE(depends.contains("webengine")) << depends.toStdString();
    // No path containing "plugins/" may appear anywhere in the package.
    EXPECT_FALSE(contents.contains("plugins/")) << "a plugin folder is installed";
}
