/*
 * Provides the busy window shown while videos are imported, the warning text and alert for an
 * import's outcome, and importWindowHooks, which packs these into the callbacks an import batch
 * calls. The progress window deletes itself when it closes. The hooks hold only guarded pointers
 * to that window and to the anchor widget, so they keep working after either is gone.
 */
#include "MainWindow/locallibrary/ProgressWindow.h"

#include "views/Activation.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

// With an owner the window is a dialog over it; without one it is a top-level window.
// CustomizeWindowHint with only the title hint asks for a title bar without the usual buttons.
ProgressWindowController::ProgressWindowController(QWidget* mainWindow)
    : QWidget(mainWindow, (mainWindow ? Qt::Dialog : Qt::Window) | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("progressWindow"));
    setWindowTitle(tr("Importing"));
    // Each close frees the window, so each import shows a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    // No close button: Escape and Ctrl+W put it away (the import goes on).
    closeOnEscape(this);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(tr("Importing videos…"), this);
    text->setObjectName(QStringLiteral("progressText"));
    auto* bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("progressBar"));
    bar->setRange(0, 0);  // busy: the batch does not know how long a file takes
    bar->setTextVisible(false);
    bar->setAccessibleName(tr("Import progress"));
    layout->addWidget(text);
    layout->addWidget(bar);
    setFixedSize(280, 90);
}

void ProgressWindowController::showProgressWindow() {
    bringToFrontOverOwner(this);
}

// An empty result means there is nothing to report, which is the case for every status other than
// isExist and failure. A failure whose problem is notVideo or none falls through to the
// unsupported-format message.
QString importResultText(ImportVideoStatus status, const ImportDiagnosis& diagnosis) {
    if (status == ImportVideoStatus::isExist)
        return QObject::tr("This video exists");
    if (status != ImportVideoStatus::failure)
        return QString();
    switch (diagnosis.problem) {
    case ImportProblem::unreadable: return QObject::tr("This file cannot be read");
    case ImportProblem::diskFull: return QObject::tr("There is not enough disk space for this video");
    case ImportProblem::unwritable:
        return QObject::tr("The folder \"%1\" cannot be written: %2").arg(diagnosis.folder, diagnosis.reason);
    case ImportProblem::notVideo:
    case ImportProblem::none: break;
    }
    return QObject::tr("This video format is not supported");
}

// Does not block: open() shows the alert and returns, and WA_DeleteOnClose frees it after Ok. The
// alert sits over the parent's top-level window.
void showImportResultAlert(QWidget* parent, ImportVideoStatus status, const QUrl& file,
                           const ImportDiagnosis& diagnosis) {
    const QString text = importResultText(status, diagnosis);
    if (text.isEmpty())
        return;
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tavvel"), text, QMessageBox::Ok,
                                  parent ? parent->window() : nullptr);
    alert->setObjectName(QStringLiteral("importResultAlert"));
    alert->setTextFormat(Qt::PlainText);
    // The file in question, by its name, shown as text: a file name is no markup.
    if (!file.isEmpty()) {
        alert->setInformativeText(QFileInfo(file.toLocalFile()).fileName());
        // Plain text is also set on the informative label that Qt creates, found by its object
        // name. If the label is not found, findChild returns null and nothing else changes.
        if (auto* name = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            name->setTextFormat(Qt::PlainText);
    }
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

ImportBatchHooks importWindowHooks(QWidget* anchor, std::function<void()> reload) {
    QPointer<QWidget> over(anchor);
    ImportBatchHooks hooks;
    // Each call opens a new window and returns the closer that the batch calls when it is done. If
    // Escape already put the window away, it was deleted, the guarded pointer is null and the
    // closer does nothing.
    hooks.showProgressWindow = [over]() -> std::function<void()> {
        QPointer<ProgressWindowController> window = new ProgressWindowController(over ? over->window() : nullptr);
        window->showProgressWindow();
        return [window] {
            if (window)
                window->close();
        };
    };
    // A report with only a status passes no file or diagnosis, so the function's default arguments
    // fill them.
    hooks.showImportResult = [over](ImportVideoStatus status) { showImportResultAlert(over, status); };
    hooks.showImportProblem = [over](ImportVideoStatus status, const QUrl& file, const ImportDiagnosis& diagnosis) {
        showImportResultAlert(over, status, file, diagnosis);
    };
    hooks.reload = std::move(reload);
    return hooks;
}
