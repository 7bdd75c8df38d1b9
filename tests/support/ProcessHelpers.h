#pragma once
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testsupport {
// Path of a program built in this tree's bin/ or tests/ folders (the test main sets TAVVEL_BUILD_DIR).
QString builtProgram(const QString& relativePath);

// Starts a child test program that shares this process's XDG folders.
void startChild(QProcess& process, const QString& program, const QStringList& arguments);

// This process's environment for a child on data folders of its own under `dataHome`.
QProcessEnvironment childEnvironment(const QString& dataHome);

// A child run to its end (or its kill): how it ended and its standard output and error.
struct ChildRun {
    bool killed = false;
    int exitCode = 0;  // -1 when it did not start or did not end within two minutes
    QString out;
};
// `go`: a line "go" is written to its input first.
ChildRun runChild(const QString& program, const QStringList& args, const QProcessEnvironment& env, bool go = false);

// "http://127.0.0.1:<port>" on a loopback port that was free a moment ago, so a connection there
// is refused; empty when no port could be had.
QString refusedServiceUrl();

// Returns once every bus notification posted before the call (by this process, or by one that
// posted and waited for delivery) has reached this process's observers: a notice of an earlier
// test then cannot arrive during the next one. It posts a marker of its own and waits for it.
bool settleBusNotifications(int timeoutMs = 10000);

// Sends the signal to one process. A pid of 0 or below (a name without owner, a process that has
// ended) would signal this test's whole process group, the test runner with it: such a call is a
// test failure and sends nothing.
bool signalProcess(qint64 pid, int signalNumber);

// What a preloaded shim (file_rules_shim.c) makes of a child's file calls on a local disk.
struct FileRules {
    QString under;         // the paths the rules apply to: those under this one (all when empty)
    QString killCall;      // "rename", "renameat2", "link", "unlink", "fsync" or "write"...
    int killAt = 0;        // ...and SIGKILL right after its killAt-th call
    bool noLinks = false;  // link() refused, as where there are no hard links
    bool failUnlink = false;
    bool nfs = false;           // an NFS home: flock needs a writable descriptor, no no-replace rename
    bool noLocks = false;       // with nfs: no lock service at all
    int clockAheadSeconds = 0;  // with nfs: this machine's clock ahead of the server's
    QString pauseSuffix;        // the first write into a file whose name ends so waits...
    QString pauseFlag;          // ...while this file, which it makes, stays
    QString callLog;            // the main thread's file calls under `logUnder` written down here
    QStringList logUnder;
};
// Preloads the shim into children started with `env`, with these rules.
void preloadFileRules(QProcessEnvironment& env, const FileRules& rules);
}  // namespace testsupport
