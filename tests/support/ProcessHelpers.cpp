/*
 * Helpers that start and steer child processes in tests: finding built programs, giving children
 * an environment that either keeps this process's XDG folders or gets data folders of its own,
 * running a child to its end with bounded waits, handing out a loopback address where connections
 * are refused, waiting until bus notifications have been delivered, signalling one process by pid,
 * and preloading the file-rules shim through environment variables. The functions share no state.
 * Each works only on the process or environment it is given.
 */
#include "support/ProcessHelpers.h"

#include "platform/DistributedNotificationCenter.h"

#include <QCoreApplication>
#include <QTest>
#include <QUuid>
#include <QDir>
#include <QProcessEnvironment>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <csignal>

namespace testsupport {
// TAVVEL_BUILD_DIR wins when it is set. Otherwise the path is resolved next to the running test
// executable.
QString builtProgram(const QString& relativePath) {
    const QString buildDir = qEnvironmentVariable("TAVVEL_BUILD_DIR");
    if (!buildDir.isEmpty())
        return QDir(buildDir).filePath(relativePath);
    return QDir(QCoreApplication::applicationDirPath()).filePath(relativePath);
}

void startChild(QProcess& process, const QString& program, const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The system environment is copied and only this marker is added, so XDG variables reach the
    // child unchanged.
    env.insert(QStringLiteral("TAVVEL_TEST_SHARED_XDG"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    // SeparateChannels keeps standard output and standard error apart, so the caller can read each
    // on its own.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
}

QProcessEnvironment childEnvironment(const QString& dataHome) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Unlike startChild, XDG_DATA_HOME is replaced, so the child's data lives under dataHome.
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("TAVVEL_TEST_SHARED_XDG"), QStringLiteral("1"));
    return env;
}

ChildRun runChild(const QString& program, const QStringList& args, const QProcessEnvironment& env, bool go) {
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(program, args);
    // A child that has not started within 10 s gives killed false, exitCode -1 and no output.
    if (!child.waitForStarted(10000))
        return {false, -1, QString()};
    if (go)
        child.write("go\n");
    // Closing the input after the optional "go" gives the child end of file, so a child reading
    // its input cannot wait on it forever.
    child.closeWriteChannel();
    const bool ended = child.waitForFinished(120000);
    // Standard output comes first in `out`, then standard error. exitCode is -1 when the
    // two-minute wait ran out.
    return {child.exitStatus() == QProcess::CrashExit, ended ? child.exitCode() : -1,
            QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError())};
}

QString refusedServiceUrl() {
    // Listening without a port lets the system pick a free one. Closing it right away leaves a
    // port where connections are refused, unless something else takes it in the meantime.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return QString();
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}
bool settleBusNotifications(int timeoutMs) {
    auto& center = platform::DistributedNotificationCenter::defaultCenter();
    if (!center.isAvailable())
        return true;
    // The bus keeps the order of one sender's signals, so the marker comes back after them.
    const QString marker = QStringLiteral("TestMarker-") + QUuid::createUuid().toString(QUuid::Id128);
    bool back = false;
    // The observer captures `back` by reference. That is valid because `observation` is declared
    // after `back`, so it is destroyed first, when the function returns.
    const DisposablePtr observation = center.addObserver(marker, nullptr, [&back] { back = true; });
    center.post(marker);
    // qWaitFor keeps the event loop running, so the marker's delivery can happen during the wait.
    // It returns false if the marker has not come back within timeoutMs.
    return QTest::qWaitFor([&back] { return back; }, timeoutMs);
}

bool signalProcess(qint64 pid, int signalNumber) {
    // kill() with pid 0 reaches the whole process group, and with -1 it reaches every process the
    // user may signal. Both are refused here.
    if (pid <= 0) {
        ADD_FAILURE() << "no process to send signal " << signalNumber << " to (pid " << pid << ")";
        return false;
    }
    return ::kill(pid_t(pid), signalNumber) == 0;
}

void preloadFileRules(QProcessEnvironment& env, const FileRules& rules) {
    // LD_PRELOAD is replaced, not extended, so any preload already in the environment is dropped
    // for the child.
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FILE_RULES_SHIM));
    // A sanitizer build's runtime is then not the first library; that is meant here.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    // A rule that is off removes its variable, so a value inherited from this process's
    // environment cannot switch it on. For example, killAt 0 removes FILE_RULES_KILL_AT.
    auto set = [&env](const char* name, bool on, const QString& value = QStringLiteral("1")) {
        if (on)
            env.insert(QString::fromLatin1(name), value);
        else
            env.remove(QString::fromLatin1(name));
    };
    set("FILE_RULES_UNDER", !rules.under.isEmpty(), rules.under);
    set("FILE_RULES_KILL_CALL", !rules.killCall.isEmpty(), rules.killCall);
    set("FILE_RULES_KILL_AT", rules.killAt > 0, QString::number(rules.killAt));
    set("FILE_RULES_NO_LINKS", rules.noLinks);
    set("FILE_RULES_FAIL_UNLINK", rules.failUnlink);
    set("FILE_RULES_NFS", rules.nfs);
    set("FILE_RULES_NO_LOCKS", rules.noLocks);
    set("FILE_RULES_CLOCK_AHEAD", rules.clockAheadSeconds != 0, QString::number(rules.clockAheadSeconds));
    set("FILE_RULES_PAUSE_SUFFIX", !rules.pauseSuffix.isEmpty(), rules.pauseSuffix);
    set("FILE_RULES_PAUSE_FLAG", !rules.pauseFlag.isEmpty(), rules.pauseFlag);
    set("FILE_RULES_LOG", !rules.callLog.isEmpty(), rules.callLog);
    set("FILE_RULES_LOG_UNDER", !rules.logUnder.isEmpty(), rules.logUnder.join(u':'));
}
}  // namespace testsupport
