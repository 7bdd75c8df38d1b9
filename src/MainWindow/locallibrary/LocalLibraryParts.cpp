/*
 * Builds the library screen's local-tab widgets into the places the screen hands over and connects
 * them to the local model. The constructor fills the model's shell callbacks with dialogs parented
 * to the screen's window, so the model can ask for files, previews and confirmations without
 * holding any widget. It also sets up the drop zone over the list and the first-run sample import.
 * File choosing goes through one non-modal dialog whose result is checked again by extension. The
 * imports, tab switches and selections that follow run through the model and the Hooks the screen
 * supplies.
 */
#include "MainWindow/locallibrary/LocalLibraryParts.h"

#include "MainWindow/library/WQCollectionView.h"
#include "MainWindow/locallibrary/LocalLibraryViewModel.h"
#include "MainWindow/locallibrary/SampleVideoImport.h"
#include "MainWindow/locallibrary/NowPlayingView.h"
#include "MainWindow/locallibrary/PlayerBarView.h"
#include "MainWindow/locallibrary/ProgressWindow.h"
#include "MainWindow/locallibrary/ViewWithDrag.h"
#include "platform/gui/OpenUrl.h"
#include "shared/AppInfo.h"
#include "shared/Preferences.h"
#include "views/ButtonWithLinkTitle.h"
#include "views/OpenLink.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>

LocalLibraryParts::LocalLibraryParts(const MainParts& parts, LocalLibraryViewModel& model, const Places& places,
                                     Hooks hooks, QObject* parent)
    : QObject(parent),
      parts_(parts),
      model_(model),
      screen_(places.screen),
      list_(places.list),
      nowPlayingSlot_(places.nowPlayingSlot),
      bottomArea_(places.bottomArea),
      hooks_(std::move(hooks)) {
    // nowPlayingSlot_ and bottomArea_ must already have layouts, and bottomArea_'s layout must be
    // a QHBoxLayout because it is cast statically below.
    nowPlayingView_ = new NowPlayingView(parts_.preferences(), parts_.library(), nowPlayingSlot_);
    nowPlayingSlot_->layout()->addWidget(nowPlayingView_);

    importVideoButton_ = new QPushButton(tr("Import Video"), bottomArea_);
    importVideoButton_->setObjectName(QStringLiteral("importVideoButton"));
    connect(importVideoButton_, &QPushButton::clicked, this, &LocalLibraryParts::importLocalVideo);
    uploadLink_ = new ButtonWithLinkTitle(tr("Upload your video"), bottomArea_);
    uploadLink_->setObjectName(QStringLiteral("uploadLink"));
    uploadLink_->setFlat(true);
    connect(uploadLink_, &QPushButton::clicked, this, &LocalLibraryParts::uploadVideo);
    playerBar_ = new PlayerBarView(parts_.preferences(), parts_.library(), nowPlayingView_, bottomArea_);
    // The player status is passed on only when the parts provide one.
    if (parts_.playerStatus)
        playerBar_->setPlayerStatus(&parts_.playerStatus());
    auto* bottom = static_cast<QHBoxLayout*>(bottomArea_->layout());
    bottom->setContentsMargins(12, 0, 0, 0);
    bottom->addWidget(importVideoButton_);
    bottom->addWidget(uploadLink_);
    // A stretch of 1 gives the player bar the leftover width, while the two buttons keep their
    // natural size.
    bottom->addWidget(playerBar_, 1);
    nowPlayingView_->clickVideoTitleClosure = [this](const std::optional<QString>& sign) { showPlayingVideo(sign); };

    // Drags over the list go to the drop zone; clicks and wheel steps still reach the list.
    dragView_ = new ViewWithDrag(list_->viewport());
    // Drops are taken only while the list shows the local model.
    dragView_->isLocalTabShown = [this] { return list_->boundModel() == &model_; };
    dragView_->importVideos = [this](const QList<QUrl>& urls) { model_.importVideos(urls); };
    // Each refused file gets its own failure alert.
    dragView_->refuseFiles = [this](const QList<QUrl>& urls) {
        for (const QUrl& url : urls)
            showImportResultAlert(screen_, ImportVideoStatus::failure, url, ImportProblem::notVideo);
    };

    LocalLibraryViewModel* local = &model_;
    local->shell.importWindows = importWindowHooks(screen_, {});
    local->shell.chooseVideoFiles = [this](std::function<void(const QList<QUrl>&)> chosen) {
        chooseVideoFiles(std::move(chosen));
    };
    local->shell.showPreview = [this](const QUrl& url, const QString& title) { hooks_.showPreview(url, title); };
    // A non-modal warning that deletes itself when closed.
    local->shell.showRemoveProblem = [this](const QString& text) {
        auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tavvel"), text, QMessageBox::Ok,
                                      screen_->window());
        alert->setObjectName(QStringLiteral("removeProblemAlert"));
        alert->setTextFormat(Qt::PlainText);  // a path is no markup
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->open();
    };
    // The answer is true only when OK was clicked; Cancel, Return or any other way of closing
    // answers false.
    local->shell.confirmClearAll = [this](std::function<void(bool)> answer) {
        auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tavvel"),
                                      tr("Are you sure to clear all the videos"), QMessageBox::NoButton,
                                      screen_->window());
        alert->setObjectName(QStringLiteral("clearAllAlert"));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        QPushButton* cancel = alert->addButton(tr("Cancel"), QMessageBox::RejectRole);
        QPushButton* ok = alert->addButton(tr("OK"), QMessageBox::AcceptRole);
        alert->setDefaultButton(cancel);  // Return answers "Cancel"
        connect(alert, &QMessageBox::finished, this, [alert, ok, answer] { answer(alert->clickedButton() == ok); });
        alert->open();
    };

    // SampleVideoImport is given a way to import through the local model, with the third argument
    // set, and a way to show the local tab.
    sampleImport_ = new SampleVideoImport(
        parts_.preferences(), parts_.database(),
        [this](const QList<QUrl>& urls, std::function<void()> done) {
            model_.importVideos(urls, std::move(done), true);
        },
        [this] { hooks_.showLocal(); }, this);
}

void LocalLibraryParts::importSampleVideosIfNeeded() {
    sampleImport_->importSampleVideosIfNeeded();
}

void LocalLibraryParts::chooseVideoFiles(std::function<void(const QList<QUrl>&)> chosen) {
    auto* panel = new QFileDialog(screen_->window(), tr("Import Video"));
    panel->setObjectName(QStringLiteral("importVideoPanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setNameFilter(tr("Videos (*.mp4 *.mov *.MP4 *.MOV)"));
    // Not the program's own folder, where a dialog opens by default.
    panel->setDirectory(importFolder(lastImportFolder_));
    // Qt's own dialog (no native one on many desktops) reports files, a native one addresses:
    // the accepted dialog's selection covers both.
    connect(panel, &QFileDialog::accepted, this, [this, panel, chosen = std::move(chosen)] {
        // The filter can be typed over: the extension is checked again, and a file that is
        // left out is named.
        QList<QUrl> videos;
        // The folder is remembered even when none of the chosen files fit, so the next dialog
        // opens there.
        lastImportFolder_ = panel->directory().absolutePath();
        for (const QUrl& url : panel->selectedUrls()) {
            // "clip.MOV" has the suffix "mov" and is accepted; "notes.txt" or a non-local address
            // gets a failure alert instead.
            const QString extension = QFileInfo(url.toLocalFile()).suffix().toLower();
            if (url.isLocalFile() && (extension == QLatin1String("mp4") || extension == QLatin1String("mov")))
                videos.append(url);
            else
                showImportResultAlert(screen_, ImportVideoStatus::failure, url, ImportProblem::notVideo);
        }
        // When no file fits, chosen is not called at all.
        if (!videos.isEmpty())
            chosen(videos);
    });
    panel->open();
}

// A remembered folder that has since been removed falls through to the Videos folder, and then to
// the home folder.
QString LocalLibraryParts::importFolder(const QString& lastUsed) {
    if (!lastUsed.isEmpty() && QFileInfo(lastUsed).isDir())
        return lastUsed;
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!videos.isEmpty() && QFileInfo(videos).isDir())
        return videos;
    return QDir::homePath();
}

void LocalLibraryParts::importLocalVideo() {
    chooseVideoFiles([this](const QList<QUrl>& urls) {
        // The local tab, without the counter's visibility and the other tab's loads.
        hooks_.showLocalKeepingCounter();
        model_.reloadVideos(true);
        model_.importVideos(urls);
    });
}

void LocalLibraryParts::uploadVideo() {
    openLink(uploadLink_, AppInfo::uploadPage());
}

void LocalLibraryParts::showPlayingVideo(const std::optional<QString>& sign) {
    LocalLibraryViewModel* local = &model_;
    // The tab is switched only when the list shows another model; a missing sign only switches it.
    if (list_->boundModel() != local)
        hooks_.showLocal();
    if (!sign)
        return;
    // Behind the reload that the tab switch started, so it selects in the fresh list.
    QPointer<LocalLibraryViewModel> model(local);
    QPointer<LocalLibraryParts> self(this);
    // The QPointers cover the object or the model being destroyed before the reload ends, and the
    // bound-model check covers the user having switched tabs again. Only the first video whose
    // sign matches is selected, and a missing sign does nothing.
    local->afterReload([this, self, model, sign = *sign] {
        if (!self)
            return;
        if (!model || !model->videoList() || list_->boundModel() != model)
            return;
        const std::vector<VideoDetail>& list = *model->videoList();
        for (size_t row = 0; row < list.size(); ++row) {
            if (list[row].sign != sign)
                continue;
            // Chosen, in sight, and in the detail pane.
            list_->selectRow(int(row));
            list_->scrollTo(model->index(int(row)));
            // selectRow is silent, so the selection is reported to the model here to fill the
            // detail pane.
            model->didSelectRows({int(row)});
            return;
        }
    });
}
