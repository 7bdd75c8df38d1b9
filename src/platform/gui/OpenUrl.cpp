/*
 * Opens web addresses for the program; only http or https addresses with a host get through. A
 * handler set through setWebAddressHandler takes them first. Otherwise xdg-open runs as a watched
 * child process, and when it is not found QDesktopServices opens the address. The failure callback
 * always runs after the call has returned.
 */
#include "platform/gui/OpenUrl.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace platform {
bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

namespace {
std::function<void(const QUrl&)>& handler() {
    // A function-local static, so one handler exists from first use and every call shares it.
    static std::function<void(const QUrl&)> shared;
    return shared;
}
}  // namespace

void setWebAddressHandler(std::function<void(const QUrl&)> opener) {
    handler() = std::move(opener);
}

bool openWebAddress(const QUrl& url, std::function<void()> failed) {
    if (!isWebAddress(url))
        return false;
    if (handler()) {
        handler()(url);
        return true;
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        // QDesktopServices answers at once, so the callback is queued on the application to run
        // after this call returns, as it does on the process path.
        if (!QDesktopServices::openUrl(url) && failed)
            QMetaObject::invokeMethod(qApp, std::move(failed), Qt::QueuedConnection);
        return true;
    }
    // xdg-open is watched for its answer: it fails when it finds no browser. It may last as long
    // as the browser it started, so it is never ended from here: its holder outlives the program.
    static QObject* const holder = new QObject;
    // Each process is parented to the holder rather than to any window, and deletes itself once it
    // has finished or failed to start.
    auto* process = new QProcess(holder);
    process->setProgram(opener);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, failed](int code, QProcess::ExitStatus status) {
        if ((status != QProcess::NormalExit || code != 0) && failed)
            failed();
        process->deleteLater();
    });
    // Only a start failure is handled here; a process that did start reports through finished.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        if (failed)
            failed();
        process->deleteLater();
    });
    process->start();
    return true;
}
}  // namespace platform
