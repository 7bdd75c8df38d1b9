/*
 * Builds the library screen in code and switches its single list between the local, online and
 * download view models. Header clicks, whether on a title button or through the event filter, go
 * through switchTab or switchTabKeepingCounter into showTab, which swaps the layout, highlights
 * the header, sets the counter's visibility, binds the model and optionally loads it. The list,
 * both layouts and the three models are made lazily on first use, and each model's detail changes
 * are forwarded to the detail pane coordinator. Whichever model the list reports as bound decides
 * what the counter shows and whether the online overlay or the empty-downloads label appears. Both
 * of those are children of the list's container and are re-placed when it resizes.
 */
#include "MainWindow/library/VideoLibraryViewController.h"

#include "MainWindow/downloads/DownloadViewModel.h"
#include "MainWindow/locallibrary/LocalLibraryParts.h"
#include "MainWindow/locallibrary/LocalLibraryViewModel.h"
#include "MainWindow/onlinelibrary/OnlineControls.h"
#include "MainWindow/onlinelibrary/WebLibraryViewModel.h"
#include "MainWindow/downloads/DownloadItemCell.h"
#include "MainWindow/detailpane/DetailPaneCoordinator.h"
#include "MainWindow/detailpane/VideoDetailView.h"
#include "MainWindow/locallibrary/PlayerBarView.h"
#include "MainWindow/library/VideoItemCell.h"
#include "MainWindow/onlinelibrary/WebLibraryRefreshSubView.h"
#include "platform/NotificationCenter.h"
#include "service/DownloadManager.h"
#include "service/WebModel.h"
#include "shared/Preferences.h"
#include "views/Accessibility.h"
#include "views/TabTitleView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Makes an empty named placeholder with no margins or spacing. `horizontal` picks a QHBoxLayout
// (used for the bottom area and the online controls) over a QVBoxLayout.
QWidget* makeSlot(const QString& name, QWidget* parent, bool horizontal = false) {
    auto* slot = new QWidget(parent);
    slot->setObjectName(name);
    QBoxLayout* layout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(slot))
                                    : static_cast<QBoxLayout*>(new QVBoxLayout(slot));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return slot;
}
}  // namespace

// The screen is parented to `parent`, not to this controller, which is why the destructor deletes
// it explicitly. The build order matters: the coordinator exists before any model is made, so the
// models' detail callbacks always find it set.
VideoLibraryViewController::VideoLibraryViewController(const MainParts& parts, QWidget* parent)
    : QObject(parent), parts_(parts), view_(new QWidget(parent)) {
    view_->setObjectName(QStringLiteral("videoLibraryView"));
    auto* root = new QVBoxLayout(view_);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Tab headers, the online controls and the counter.
    auto* header = new QWidget(view_);
    header->setObjectName(QStringLiteral("tabHeaderRow"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 4, 12, 0);
    headerRow->setSpacing(4);
    // Only the online header hands its title button back, so OnlineControls can later retitle it
    // with the chosen category.
    localTab_ = makeTab(QStringLiteral("localTab"), tr("Local"), nullptr);
    onlineTab_ = makeTab(QStringLiteral("onlineTab"), tr("Online"), &onlineTabTitle_);
    downloadTab_ = makeTab(QStringLiteral("downloadTab"), tr("Downloads"), nullptr);
    // The category button is a child of the online header. Its geometry is therefore in that
    // header's coordinates, which is what tabClicked tests a click position against.
    categoryButton_ = new QToolButton(onlineTab_);
    // A button that opens the category menu: expanded while the menu is open, never a check box.
    setAccessibleTraits(categoryButton_,
                        {QAccessible::Button,
                         [this](QAccessible::State& s) {
                             s.checkable = false;
                             s.checked = false;
                             s.expandable = true;
                             // The expanded state is read live from the checked state, which
                             // mirrors whether the menu is open.
                             s.expanded = categoryButton_->isChecked();
                         },
                         {{QAccessibleActionInterface::pressAction(), [this] { categoryButton_->click(); }},
                          {QAccessibleActionInterface::showMenuAction(), [this] { categoryButton_->click(); }}}});
    categoryButton_->setObjectName(QStringLiteral("categoryButton"));
    categoryButton_->setAccessibleName(tr("Category"));
    categoryButton_->setToolTip(tr("Category"));
    categoryButton_->setArrowType(Qt::DownArrow);
    categoryButton_->setAutoRaise(true);
    categoryButton_->setCheckable(true);  // pressed-looking while its menu is open
    // Announces only that the expanded state changed; screen readers then read the new value from
    // the traits function above.
    connect(categoryButton_, &QToolButton::toggled, this, [this] {
        QAccessible::State changed;
        changed.expanded = true;
        announceAccessibleState(categoryButton_, changed);
    });
    // The cast relies on makeTab giving every header a QHBoxLayout, so the button lands beside the
    // online title.
    static_cast<QHBoxLayout*>(onlineTab_->layout())->addWidget(categoryButton_);
    connect(categoryButton_, &QToolButton::clicked, this, &VideoLibraryViewController::categoryMenuRequested);
    // The three headers are one page tab list to screen readers, in this Tab order.
    auto* tabList = new QWidget(header);
    tabList->setObjectName(QStringLiteral("tabList"));
    setAccessibleTraits(tabList, {QAccessible::PageTabList, {}, {}});
    tabList->setAccessibleName(tr("Library"));
    auto* tabRow = new QHBoxLayout(tabList);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(4);
    tabRow->addWidget(localTab_);
    tabRow->addWidget(onlineTab_);
    tabRow->addWidget(downloadTab_);
    headerRow->addWidget(tabList);
    // Makes keyboard focus run local, online, category, downloads, matching the tab list's reading
    // order.
    QWidget::setTabOrder(localTab_, onlineTab_);
    QWidget::setTabOrder(onlineTab_, categoryButton_);
    QWidget::setTabOrder(categoryButton_, downloadTab_);
    headerRow->addStretch(1);
    onlineControlsSlot_ = makeSlot(QStringLiteral("onlineControlsSlot"), header, true);
    headerRow->addWidget(onlineControlsSlot_);
    pageStatus_ = new QLabel(header);
    pageStatus_->setObjectName(QStringLiteral("pageStatus"));
    pageStatus_->setAccessibleName(tr("Videos shown"));
    pageStatus_->setText(QStringLiteral("0/0"));
    // Starts at 0 of 0 until the first counter notice arrives.
    pageStatus_->setAccessibleDescription(tr("%1 of %2").arg(0).arg(0));
    headerRow->addWidget(pageStatus_);
    root->addWidget(header);
    // The hot tags under the headers, across the whole width, in as many rows as they need.
    hotTagsSlot_ = makeSlot(QStringLiteral("hotTagsSlot"), view_);
    hotTagsSlot_->layout()->setContentsMargins(12, 0, 12, 2);
    root->addWidget(hotTagsSlot_);

    // The list beside the detail pane.
    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    collectionViewContainer_ = new QWidget(view_);
    collectionViewContainer_->setObjectName(QStringLiteral("collectionViewContainer"));
    auto* containerLayout = new QVBoxLayout(collectionViewContainer_);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    // The first call to collectionView() creates the list here, already using the column layout,
    // inside the container whose resizes the filter watches.
    containerLayout->addWidget(collectionView());
    middle->addWidget(collectionViewContainer_, 1);
    detailPaneSlot_ = makeSlot(QStringLiteral("detailPaneSlot"), view_);
    middle->addWidget(detailPaneSlot_);
    detailView_ = new VideoDetailView(parts_, detailPaneSlot_);
    detailPaneSlot_->layout()->addWidget(detailView_);
    // Previews from the detail pane leave through this controller's signal, like those from the
    // models.
    detailView_->showPreview = [this](const QUrl& url, const QString& title) { emit previewRequested(url, title); };
    detailPaneCoordinator_ = new DetailPaneCoordinator(
        parts_,
        {[this](const QString& author) { webLibraryViewModel()->searchByAuthor(author); },
         [this] { collectionView()->reloadData(); }, [this] { showDownloadList(); },
         [this](const QString& sign) { playVideo(sign); }},
        this);
    detailView_->setDelegate(detailPaneCoordinator_);
    // The filter re-places the overlay and the empty-downloads label whenever the container
    // resizes.
    collectionViewContainer_->installEventFilter(this);  // the overlay follows its size
    root->addLayout(middle, 1);

    nowPlayingSlot_ = makeSlot(QStringLiteral("nowPlayingSlot"), view_);
    root->addWidget(nowPlayingSlot_);
    bottomArea_ = makeSlot(QStringLiteral("bottomArea"), view_, true);
    // The player bar stands apart from the list in the window colour of the theme.
    bottomArea_->setBackgroundRole(QPalette::Window);
    bottomArea_->setAutoFillBackground(true);
    root->addWidget(bottomArea_);

    // The counter follows every list refresh.
    amountObservation_ = parts_.notices().addObserver(LibraryViewModel::updateVideoAmountName(), this,
                                                      [this](const QVariantMap&) { updatePageStatus(); });
    collectionView()->registerCell(QStringLiteral("VideoItemCell"), new VideoItemCell(collectionView()));
    collectionView()->registerCell(QStringLiteral("DownloadItemCell"), new VideoItemCell(collectionView()));

    // The local tab comes first.
    localLibraryViewModel()->bind(collectionView());
    localLibraryViewModel()->reloadVideos(true);
    setHighlights(Tab::local);
    // The local parts share the list, the now-playing slot and the bottom area. Their callbacks
    // switch to the local tab, either fully or keeping the counter.
    localParts_ = new LocalLibraryParts(
        parts_, *localLibraryViewModel(), {view_, collectionView(), nowPlayingSlot_, bottomArea_},
        {[this] { switchTab(localTab_); }, [this] { switchTabKeepingCounter(localTab_); },
         [this](const QUrl& url, const QString& title) { emit previewRequested(url, title); }},
        this);
    // Watches the screen's Show events; each one asks the local parts for the first-run import.
    view_->installEventFilter(this);  // the first-run import on the screen's first showing
    onlineControls_ = new OnlineControls(
        parts_, *webLibraryViewModel(), {onlineControlsSlot_, hotTagsSlot_, categoryButton_, onlineTabTitle_, view_},
        {[this] { switchTab(onlineTab_); }, [this] { switchTabKeepingCounter(onlineTab_); },
         [this](const QString& words) { searchVideos(words); }},
        this);
    // Category clicks from the button or from a header click both end in the online controls'
    // menu.
    connect(this, &VideoLibraryViewController::categoryMenuRequested, onlineControls_,
            &OnlineControls::showCategoryMenu);
}

// Teardown order: the detail view stops calling the coordinator, the observers are dropped, then
// the screen and list are deleted. Only after that does QObject delete the models, which are this
// controller's children.
VideoLibraryViewController::~VideoLibraryViewController() {
    if (detailView_)
        detailView_->setDelegate(nullptr);
    observeDispose_.clear();
    amountObservation_.reset();
    // view_ is a QPointer, so if the screen was already destroyed elsewhere this deletes null and
    // does nothing.
    delete view_.data();  // the list first: the models (children of this object) go after it
}

// Builds one header: a TabTitleView holding a title button. Both the button's click and the
// header's own activate action switch to that header's tab. Mouse releases on the header itself
// are caught by eventFilter.
TabTitleView* VideoLibraryViewController::makeTab(const QString& objectName, const QString& title,
                                                  QToolButton** titleButton) {
    auto* tab = new TabTitleView(view_);
    tab->setObjectName(objectName);
    tab->setAccessibleName(title);
    auto* row = new QHBoxLayout(tab);
    row->setContentsMargins(6, 4, 6, 6);
    row->setSpacing(2);
    auto* button = new QToolButton(tab);
    button->setObjectName(objectName + QStringLiteral("Title"));
    button->setText(title);
    button->setAccessibleName(title);
    button->setAutoRaise(true);
    // The header itself takes the focus and reads as the page tab; its title is for the mouse.
    button->setFocusPolicy(Qt::NoFocus);
    row->addWidget(button);
    connect(button, &QToolButton::clicked, this, [this, tab] { switchTab(tab); });
    tab->activate = [this, tab] { switchTab(tab); };
    // A release inside this header reaches tabClicked through the filter.
    tab->installEventFilter(this);
    if (titleButton)
        *titleButton = button;
    return tab;
}

// Handles three watched sources: container resizes, the screen's Show event, and left-button
// releases inside a header. A consumed header release returns true, so the header does not also
// handle it.
bool VideoLibraryViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == collectionViewContainer_) {
        if (event->type() == QEvent::Resize) {
            placeOverlay();
            if (emptyDownloads_)
                emptyDownloads_->setGeometry(collectionViewContainer_->rect());
        }
        // Returns here so container events never fall into the header test below.
        return QObject::eventFilter(watched, event);
    }
    if (watched == view_ && event->type() == QEvent::Show)
        localParts_->importSampleVideosIfNeeded();
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* tab = qobject_cast<QWidget*>(watched);
        // tabOf rejects anything that is not one of the three headers, and the position must lie
        // inside the header's own rect.
        if (mouse->button() == Qt::LeftButton && tab && tabOf(tab) &&
            tab->rect().contains(mouse->position().toPoint())) {
            tabClicked(tab, mouse->position().toPoint());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Made once, parented to the screen, and starting with the column layout that the local tab uses.
WQCollectionView* VideoLibraryViewController::collectionView() {
    if (!collectionView_) {
        collectionView_ = new WQCollectionView(view_);
        collectionView_->setCollectionViewLayout(columnLayout());
    }
    return collectionView_;
}

// Used by the local and online tabs. The online tab later adds footer room to this same object, so
// the local tab keeps that footer too.
ColumnLayout* VideoLibraryViewController::columnLayout() {
    if (!columnLayout_) {
        columnLayout_ = std::make_unique<ColumnLayout>();
        columnLayout_->columnCount = 4;
        columnLayout_->itemHeight = 110.0;
    }
    return columnLayout_.get();
}

// Used only by the download tab.
ListLayout* VideoLibraryViewController::listLayout() {
    if (!listLayout_) {
        listLayout_ = std::make_unique<ListLayout>();
        listLayout_->itemHeight = 63.5;
    }
    return listLayout_.get();
}

// Each model getter makes its model on the first call, parented to this controller. All three
// forward detail changes to the coordinator.
LocalLibraryViewModel* VideoLibraryViewController::localLibraryViewModel() {
    if (!localLibraryViewModel_) {
        localLibraryViewModel_ = new LocalLibraryViewModel(parts_, this);
        localLibraryViewModel_->videoDetailDidChanged = [this](const auto& detail) {
            detailPaneCoordinator_->forwardVideoDetail(detail);
        };
    }
    return localLibraryViewModel_;
}

WebLibraryViewModel* VideoLibraryViewController::webLibraryViewModel() {
    if (!webLibraryViewModel_) {
        webLibraryViewModel_ = new WebLibraryViewModel(parts_, this);
        webLibraryViewModel_->videoDetailDidChanged = [this](const auto& detail) {
            detailPaneCoordinator_->forwardVideoDetail(detail);
        };
        webLibraryViewModel_->showPreview = [this](const QUrl& url, const QString& title) {
            emit previewRequested(url, title);
        };
        // Any overlay change re-runs updateOverlay, which itself checks whether the online model
        // is the bound one.
        connect(webLibraryViewModel_, &WebLibraryViewModel::overlayChanged, this,
                &VideoLibraryViewController::updateOverlay);
    }
    return webLibraryViewModel_;
}

DownloadViewModel* VideoLibraryViewController::downloadViewModel() {
    if (!downloadViewModel_) {
        downloadViewModel_ = new DownloadViewModel(parts_, this);
        downloadViewModel_->videoDetailDidChanged = [this](const auto& detail) {
            detailPaneCoordinator_->forwardVideoDetail(detail);
        };
        // Queued: the list drops its row widgets on the same reset first.
        connect(downloadViewModel_, &QAbstractItemModel::modelReset, this,
                &VideoLibraryViewController::buildDownloadCells, Qt::QueuedConnection);
        // A row's button that had the focus (its delete, say) goes with the reset: the focus
        // stays in the list instead of moving on to the next control of the window.
        connect(downloadViewModel_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            QWidget* focus = QApplication::focusWidget();
            // Only focus inside the list is rescued; focus elsewhere in the window is left alone.
            if (focus && collectionView_ && collectionView_->isAncestorOf(focus))
                collectionView_->setFocus(Qt::OtherFocusReason);
        });
    }
    return downloadViewModel_;
}

// Maps a header widget to its tab. Null, or any other widget, gives no tab.
std::optional<VideoLibraryViewController::Tab> VideoLibraryViewController::tabOf(QWidget* header) const {
    if (!header)
        return std::nullopt;
    if (header == localTab_)
        return Tab::local;
    if (header == onlineTab_)
        return Tab::online;
    if (header == downloadTab_)
        return Tab::download;
    return std::nullopt;
}

// Highlights exactly the header of `tab` and clears the other two.
void VideoLibraryViewController::setHighlights(Tab tab) {
    const std::pair<TabTitleView*, Tab> headers[] = {
        {localTab_, Tab::local}, {onlineTab_, Tab::online}, {downloadTab_, Tab::download}};
    for (const auto& [header, which] : headers)
        header->setHighlight(which == tab);
}

// A full switch: the counter's visibility is updated and the new model loads after binding.
void VideoLibraryViewController::switchTab(QWidget* tab) {
    if (const std::optional<Tab> which = tabOf(tab))
        showTab(*which, true, true);
}

// Binds only. The caller is expected to start its own load, as searchVideos does with its keyword
// search.
void VideoLibraryViewController::switchTabKeepingCounter(QWidget* tab) {
    if (const std::optional<Tab> which = tabOf(tab))
        showTab(*which, false, false);
}

// `touchCounter` hides the counter on the download tab and shows it on the others. `load` runs
// each model's reload after binding. With both false, only the layout, highlights and binding
// change.
void VideoLibraryViewController::showTab(Tab tab, bool touchCounter, bool load) {
    WQCollectionView* list = collectionView();
    // The steps keep this order: layout, headers, counter, the replaced model's thumbnails,
    // binding, then what the new model needs.
    list->setCollectionViewLayout(tab == Tab::download ? static_cast<CollectionLayout*>(listLayout())
                                                       : static_cast<CollectionLayout*>(columnLayout()));
    setHighlights(tab);
    // The empty-downloads label belongs to the download tab only, so leaving that tab hides it.
    if (tab != Tab::download && emptyDownloads_)
        emptyDownloads_->hide();
    if (touchCounter)
        pageStatus_->setVisible(tab != Tab::download);
    switch (tab) {
    case Tab::local:
        // Stops the online model's pending thumbnails before the local model takes the list.
        webLibraryViewModel()->cancelThumbnailDownloads();
        localLibraryViewModel()->bind(list);
        if (load)
            localLibraryViewModel()->reloadVideos(true);
        break;
    case Tab::online:
        localLibraryViewModel()->cancelThumbnailDownloads();
        webLibraryViewModel()->bind(list);
        // The footer room stays once the online list was shown; the local tab shares the layout.
        if (auto* column = dynamic_cast<ColumnLayout*>(list->collectionViewLayout())) {
            column->footerHeight = 30.0;
            list->relayout();
        }
        if (load)
            webLibraryViewModel()->loadFirstPage();
        break;
    case Tab::download:
        downloadViewModel()->bind(list);
        // Queued, so the cells are built after the binding has settled. buildDownloadCells also
        // shows or hides the empty label.
        QMetaObject::invokeMethod(this, &VideoLibraryViewController::buildDownloadCells, Qt::QueuedConnection);
        if (load) {
            // The queued call may run after the model is gone; the QPointer turns that case into
            // nothing.
            QPointer<DownloadViewModel> model(downloadViewModel());
            QMetaObject::invokeMethod(
                this,
                [model] {
                    if (model)
                        model->clearContainerImage();
                },
                Qt::QueuedConnection);
            downloadViewModel()->reloadDataAsync();
        }
        break;
    }
}

// `position` is in the header's coordinates, as is the category button's geometry. A click on the
// button inside the online header opens the menu instead of switching tabs.
void VideoLibraryViewController::tabClicked(QWidget* tab, QPoint position) {
    if (tab == onlineTab_ && categoryButton_->geometry().contains(position)) {
        emit categoryMenuRequested();
        return;
    }
    switchTab(tab);
}

// With no bound model the counter reads 0/0. The total is never shown below the count: a count of
// 40 with a reported total of 25 reads "40/40".
void VideoLibraryViewController::updatePageStatus() {
    qint64 count = 0, total = 0;
    if (const LibraryViewModel* model = collectionView()->boundModel()) {
        count = model->videoCount();
        total = std::max(model->totalVideoCount(), count);
    }
    pageStatus_->setText(QString::number(count) + QLatin1Char('/') + QString::number(total));
    // The name says what the counter is; screen readers hear the count change here.
    pageStatus_->setAccessibleDescription(tr("%1 of %2").arg(count).arg(total));
}

VideoDetailView* VideoLibraryViewController::detailView() const {
    return detailView_.data();
}

// The overlay is hidden, not deleted, when it is not wanted. Once made it is kept and reused.
void VideoLibraryViewController::updateOverlay() {
    const auto& overlay = webLibraryViewModel()->overlay();
    // Only the online list carries the overlay.
    if (!overlay || collectionView()->boundModel() != webLibraryViewModel_) {
        if (refreshSubView_)
            refreshSubView_->hide();
        return;
    }
    if (!refreshSubView_) {
        refreshSubView_ = new WebLibraryRefreshSubView(collectionViewContainer_);
        const QPointer<WebLibraryViewModel> model(webLibraryViewModel());
        // The refresh closure holds a QPointer, so a press after the model is gone does nothing.
        refreshSubView_->refreshClosure = [model] {
            if (model)
                model->refreshLatestRequest();
        };
    }
    refreshSubView_->setShowRefreshButton(overlay->showRefreshButton);
    refreshSubView_->setTitle(overlay->title);
    placeOverlay();
    refreshSubView_->raise();
    refreshSubView_->show();
}

// Does nothing until the overlay exists. It is called on every container resize as well as from
// updateOverlay.
void VideoLibraryViewController::placeOverlay() {
    if (!refreshSubView_)
        return;
    // Centred across the list, its bottom edge 120 points above the list's bottom.
    const QSize size = refreshSubView_->sizeHint().expandedTo(QSize(320, 0));
    const QRect box = collectionViewContainer_->rect();
    // Worked example: in an 800×600 container with a 200×40 size hint, the width widens to 320, x
    // = 400 − 160 = 240, y = 599 + 1 − 120 − 40 = 440.
    refreshSubView_->setGeometry(box.center().x() - size.width() / 2, box.bottom() + 1 - 120 - size.height(),
                                 size.width(), size.height());
}

// Shows the label only while the download model exists, is the bound one and has zero rows. In
// every other case the label is hidden if it exists.
void VideoLibraryViewController::updateEmptyDownloads() {
    const bool empty = downloadViewModel_ && collectionView()->boundModel() == downloadViewModel_ &&
                       downloadViewModel_->rowCount() == 0;
    if (!empty) {
        if (emptyDownloads_)
            emptyDownloads_->hide();
        return;
    }
    if (!emptyDownloads_) {
        emptyDownloads_ = new QLabel(tr("There are no downloads."), collectionViewContainer_);
        emptyDownloads_->setObjectName(QStringLiteral("emptyDownloads"));
        emptyDownloads_->setAlignment(Qt::AlignCenter);
        emptyDownloads_->setForegroundRole(QPalette::PlaceholderText);
        // Clicks pass through the label to the list underneath, so its context menu still opens.
        emptyDownloads_->setAttribute(Qt::WA_TransparentForMouseEvents);  // the list's menu stays
    }
    emptyDownloads_->setGeometry(collectionViewContainer_->rect());
    emptyDownloads_->raise();
    emptyDownloads_->show();
}

// Updates the empty label first, even when the download tab is not shown. It then gives every row
// without a widget a new DownloadItemCell, so repeated calls never stack two cells on one row.
void VideoLibraryViewController::buildDownloadCells() {
    WQCollectionView* list = collectionView();
    updateEmptyDownloads();
    if (!downloadViewModel_ || list->boundModel() != downloadViewModel_)
        return;
    for (int row = 0; row < downloadViewModel_->rowCount(); ++row) {
        const QModelIndex index = downloadViewModel_->index(row);
        if (list->indexWidget(index))
            continue;
        auto* cell = new DownloadItemCell(downloadViewModel_->itemAt(row), downloadViewModel_->queue(),
                                          parts_.images());
        cell->setAutoFillBackground(true);
        list->setIndexWidget(index, cell);
    }
}

// Goes through the full switch, so the counter is hidden and the downloads reload.
void VideoLibraryViewController::showDownloadList() {
    switchTab(downloadTab_);
}

// Plays through PlayerBarView using the shared preferences; this controller keeps no playing state
// of its own.
void VideoLibraryViewController::playVideo(const QString& sign) {
    PlayerBarView::playVideo(parts_.preferences(), sign);
}

// Turns the returned words into a QStringList. A missing result stays missing, and an empty
// completion is never called.
void VideoLibraryViewController::searchSuggestions(const QString& text, SuggestionsCompletion completion) {
    parts_.web().requestKeywords(text, [completion](const std::optional<std::vector<QString>>& words) {
        if (completion)
            completion(words ? std::optional<QStringList>(QStringList(words->begin(), words->end())) : std::nullopt);
    });
}

void VideoLibraryViewController::searchVideos(const QString& text) {
    // Switching this way skips loadFirstPage, so the keyword search below is the only load
    // started.
    switchTabKeepingCounter(onlineTab_);
    webLibraryViewModel()->searchByKeywords(text);
}
