/*
 * Builds the guide's pages on first use and shows them in a wrapping grid of icons inside a
 * close-only window. The pages come from the web client's guide when one exists; otherwise there
 * are seven bundled pictures that all lead to the website. Each guide update posted to the
 * notification center replaces the pages through a model reset. Each selection change maps the
 * selected rows to the lowest row's address and opens it. A reset that leaves no rows hides the
 * window, and showWindow shows a message instead of an empty window.
 */
#include "MainWindow/pages/NewFeaturesViewControlller.h"

#include "platform/NotificationCenter.h"
#include "platform/gui/OpenUrl.h"
#include "service/WebModel.h"
#include "shared/AppInfo.h"
#include "views/Activation.h"
#include "views/OpenLink.h"

#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QListView>
#include <QVBoxLayout>
#include <algorithm>

NewFeaturePageList::NewFeaturePageList(WebModel& service, platform::NotificationCenter& notices, QObject* parent)
    : QAbstractListModel(parent), service_(&service) {
    // The observation is held in observation_ for the model's lifetime, and each notice rebuilds
    // the pages from the guide.
    observation_ = notices.addObserver(WebModel::newFeatureUpdatedNotification, this,
                                       [this](const QVariantMap&) { updateNewFeature(); });
}

std::vector<NewFeatureModel> NewFeaturePageList::builtInPages() {
    std::vector<NewFeatureModel> pages;
    // The pictures run from NewFeature0.png to NewFeature6.png, and every one of them leads to the
    // website.
    for (int i = 0; i < 7; ++i)
        pages.emplace_back(QImage(QStringLiteral(":/assets/NewFeature%1.png").arg(i)), AppInfo::website());
    return pages;
}

std::vector<NewFeatureModel> NewFeaturePageList::pagesFromGuide() const {
    std::vector<NewFeatureModel> pages;
    // The guide keeps its pictures in the order of the reply.
    for (const auto& [image, url] : service_->guideModel()->newFeature())
        pages.emplace_back(image, url);
    return pages;
}

const std::vector<NewFeatureModel>& NewFeaturePageList::newFeatureModelArray() {
    // The pages are chosen once, at the first call, and a guide that arrives later does not change
    // them here; only updateNewFeature or setNewFeatureModelArray replaces them. If the service
    // has gone, the QPointer reads null and the built-in pages are used.
    if (!pages_)
        pages_ = service_ && service_->guideModel() ? pagesFromGuide() : builtInPages();
    return *pages_;
}

void NewFeaturePageList::setNewFeatureModelArray(std::vector<NewFeatureModel> pages) {
    // The reset makes attached views drop their rows and ask for the count again; the controller
    // also listens for it to hide an emptied window.
    beginResetModel();
    pages_ = std::move(pages);
    endResetModel();
}

void NewFeaturePageList::updateNewFeature() {
    if (!service_ || !service_->guideModel())
        return;
    setNewFeatureModelArray(pagesFromGuide());
}

std::optional<QUrl> NewFeaturePageList::addressForSelection(const QList<int>& rows) {
    if (rows.isEmpty())
        return std::nullopt;
    // The lowest row wins: rows {4, 2, 6} give page 2's address. With seven pages, a lowest row of
    // 9 gives nothing.
    const int lowest = *std::min_element(rows.begin(), rows.end());
    const auto& pages = newFeatureModelArray();
    if (lowest < 0 || size_t(lowest) >= pages.size())
        return std::nullopt;
    return pages[size_t(lowest)].url;
}

int NewFeaturePageList::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // The const_cast lets the count build the pages on first use, so the view's first rowCount
    // call fills pages_ before data() reads it.
    return int(const_cast<NewFeaturePageList*>(this)->newFeatureModelArray().size());
}

QVariant NewFeaturePageList::data(const QModelIndex& index, int role) const {
    // data() never builds pages; until something has asked for the count, it answers nothing.
    if (!index.isValid() || !pages_ || size_t(index.row()) >= pages_->size())
        return {};
    const NewFeatureModel& page = (*pages_)[size_t(index.row())];
    switch (role) {
    case Qt::DecorationRole:
        // An icon, so that the view draws it at its icon size.
        return QIcon(QPixmap::fromImage(page.imageData));
    case Qt::ToolTipRole: return page.url.toString();
    // Rows count from one here, so row 0 of seven reads "Page 1 of 7".
    case Qt::AccessibleTextRole: return tr("Page %1 of %2").arg(index.row() + 1).arg(pages_->size());
    default: return {};
    }
}

namespace {
// Arrow keys move through the pages without selecting (a selection opens the browser);
// Space or Return selects the current page.
class PageListView : public QListView {
public:
    using QListView::QListView;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override {
        if (event && event->type() == QEvent::KeyPress) {
            const int key = static_cast<const QKeyEvent*>(event)->key();
            // Because a key press never changes the selection unless it is an activation key, the
            // current page can move freely without opening a link.
            return isActivationKey(key) ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate;
        }
        return QListView::selectionCommand(index, event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Return or Enter selects the current page explicitly; the resulting selectionChanged
        // opens its address.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
            selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
            return;
        }
        QListView::keyPressEvent(event);
    }
};
}  // namespace

NewFeaturesViewControlller::NewFeaturesViewControlller(WebModel& service, platform::NotificationCenter& notices,
                                                       QObject* parent)
    : QObject(parent) {
    window_ = makeCloseOnlyWindow(QStringLiteral("NewFeaturesWindow"), tr("What's New in Tavvel"));

    pages_ = new NewFeaturePageList(service, notices, this);
    collectionView_ = new PageListView(window_);
    collectionView_->setObjectName(QStringLiteral("newFeaturesCollectionView"));
    collectionView_->setAccessibleName(tr("New features"));
    collectionView_->setViewMode(QListView::IconMode);
    collectionView_->setFlow(QListView::LeftToRight);
    collectionView_->setWrapping(true);
    collectionView_->setResizeMode(QListView::Adjust);
    collectionView_->setMovement(QListView::Static);
    // The grid cell is 12 px wider and taller than the icon, which leaves space between the pages.
    collectionView_->setIconSize(QSize(240, 150));
    collectionView_->setGridSize(QSize(252, 162));
    collectionView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    collectionView_->setModel(pages_);
    // The selection model exists only after setModel, so this connection has to come after it.
    connect(collectionView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &NewFeaturesViewControlller::selectionChanged);
    // A guide that takes every page away closes the window rather than leave it blank.
    connect(pages_, &QAbstractItemModel::modelReset, this, [this] {
        if (pages_->rowCount() == 0)
            window_->hide();
    });

    auto* layout = new QVBoxLayout(window_);
    layout->addWidget(collectionView_);
    window_->resize(800, 560);
}

NewFeaturesViewControlller::~NewFeaturesViewControlller() {
    delete window_.data();
}

void NewFeaturesViewControlller::showWindow(QWidget* over) {
    // This may be the first count, and so the moment the pages are chosen between the guide's and
    // the built-in ones.
    if (pages_->rowCount() > 0) {
        bringToFrontOverOwner(window_);
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::Information, QStringLiteral("Tavvel"),
                                  tr("There are no new features to show."), QMessageBox::Ok,
                                  over ? over->window() : nullptr);
    alert->setObjectName(QStringLiteral("noNewFeaturesAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    closeOnEscape(alert);
    alert->open();
}

void NewFeaturesViewControlller::selectionChanged() {
    QList<int> rows;
    // With extended selection there may be several rows. Any change that leaves at least one row
    // selected opens the lowest row's address again.
    for (const QModelIndex& index : collectionView_->selectionModel()->selectedIndexes())
        rows.append(index.row());
    if (const std::optional<QUrl> url = pages_->addressForSelection(rows))
        openLink(window_, *url);
}
