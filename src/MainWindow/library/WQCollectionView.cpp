/*
 * A QListView that shows a LibraryViewModel's rows either as one column or as a wrapping grid,
 * depending on the kind of CollectionLayout set, with a footer widget kept under the last item and
 * counted into the scroll range. User actions such as selecting, clicking the selected item again,
 * double-clicking, Return, the context menu, wheel steps and scrolling near the end become calls
 * on the bound model. Programmatic selection goes through selectRow, which uses two flags to block
 * both the scroll and the model report. Every paint tells the model which rows are in sight.
 * Screen readers see the list through accessible interfaces whose factory the first constructed
 * view installs.
 */
#include "MainWindow/library/WQCollectionView.h"

#include "MainWindow/library/LibraryViewModel.h"
#include "MainWindow/library/FooterView.h"
#include "MainWindow/library/LibraryImages.h"
#include "MainWindow/library/VideoItemCell.h"

#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>
#include <map>

namespace {
// One row of the list that has no widget of its own: a list item named by its title.
class CollectionItemAccessible : public QAccessibleInterface {
public:
    // The view is held weakly and the row as a persistent index, so isValid turns false once the
    // view is destroyed or the row is removed, and the interface never reads a stale row.
    CollectionItemAccessible(WQCollectionView* view, const QModelIndex& index) : view_(view), index_(index) {}

    bool isValid() const override { return view_ && index_.isValid(); }
    // No QObject backs a row, so the interface is known only by the id it is registered under in
    // CollectionAccessible::child.
    QObject* object() const override { return nullptr; }
    // The window is the native handle of the view's top-level widget; once the view is gone there
    // is none.
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    // Only the name is answered, taken from the row's AccessibleTextRole; every other text kind is
    // empty.
    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return index_.data(Qt::AccessibleTextRole).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    // visualRect is in viewport coordinates, and screen readers want screen coordinates, so the
    // top-left corner is mapped through the viewport.
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect box = view_->visualRect(index_);
        return QRect(view_->viewport()->mapToGlobal(box.topLeft()), box.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.selectable = true;
        s.focusable = true;
        s.selected = view_->selectionModel() && view_->selectionModel()->isSelected(index_);
        s.focused = view_->hasFocus() && view_->currentIndex() == index_;
        // A row scrolled out of the viewport is marked invisible; its rectangle is still reported.
        s.invisible = !view_->viewport()->rect().intersects(view_->visualRect(index_));
        return s;
    }
    // CollectionAccessible compares this with the cached row key to tell whether a cached
    // interface still sits at that row.
    int row() const { return index_.row(); }

private:
    QPointer<WQCollectionView> view_;
    QPersistentModelIndex index_;
};

// The list to screen readers: one child per row, the row's own widget where it has one (the
// download tab's rows with their pause and delete buttons), else a list item.
class CollectionAccessible : public QAccessibleWidget {
public:
    explicit CollectionAccessible(WQCollectionView* view) : QAccessibleWidget(view, QAccessible::List) {}
    // Unregisters every cached row interface, which Qt would otherwise keep alive after the list's
    // interface is gone.
    ~CollectionAccessible() override { dropItems(); }

    // One child per model row, or none while no model is set.
    int childCount() const override { return view()->model() ? view()->model()->rowCount() : 0; }
    // A row with its own index widget answers with that widget's interface. Other rows reuse a
    // cached item only while its persistent index still points at the same row. For example, after
    // row 0 is removed, the item cached under 3 reports row 2, so it is dropped and row 3 gets a
    // fresh item.
    QAccessibleInterface* child(int row) const override {
        QAbstractItemModel* model = view()->model();
        if (!model || row < 0 || row >= model->rowCount())
            return nullptr;
        const QModelIndex index = model->index(row, 0);
        if (QWidget* cell = view()->indexWidget(index))
            return QAccessible::queryAccessibleInterface(cell);
        auto found = items_.find(row);
        if (found != items_.end()) {
            auto* item = static_cast<CollectionItemAccessible*>(QAccessible::accessibleInterface(found->second));
            if (item && item->isValid() && item->row() == row)
                return item;
            QAccessible::deleteAccessibleInterface(found->second);
            items_.erase(found);
        }
        // Registering hands the interface to Qt's registry; the map keeps only the id, so the
        // destructor or the replacement above can delete it.
        auto* item = new CollectionItemAccessible(view(), index);
        items_[row] = QAccessible::registerAccessibleInterface(item);
        return item;
    }
    // A linear scan through child(), which can create and register item interfaces for rows not
    // asked about before.
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        for (int row = 0; row < childCount(); ++row)
            if (QAccessibleInterface* mine = this->child(row); mine == child)
                return row;
        return -1;
    }

private:
    WQCollectionView* view() const { return static_cast<WQCollectionView*>(widget()); }
    void dropItems() {
        for (const auto& [row, id] : items_)
            QAccessible::deleteAccessibleInterface(id);
        items_.clear();
    }
    // Mutable because the const child() fills it lazily; keyed by row, valued by registry id.
    mutable std::map<int, QAccessible::Id> items_;
};

// Answers only for widgets whose class name Qt reports as WQCollectionView; nullptr leaves every
// other object to Qt's other factories.
QAccessibleInterface* collectionAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("WQCollectionView") && object && object->isWidgetType())
        return new CollectionAccessible(static_cast<WQCollectionView*>(object));
    return nullptr;
}
}  // namespace

// The footer is a child of the viewport, so the list area clips it; placeFooter positions it by
// hand.
WQCollectionView::WQCollectionView(QWidget* parent) : QListView(parent), footer_(new FooterView(viewport())) {
    // A function-local static runs its initializer once per process, so only the first view
    // installs the factory and later views skip it.
    static const bool accessible = [] {
        QAccessible::installFactory(collectionAccessibleFactory);
        return true;
    }();
    (void)accessible;
    setObjectName(QStringLiteral("collectionView"));
    setAccessibleName(tr("Video list"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The footer stays hidden until a layout with a positive footer height places it.
    footer_->hide();
    // However the list got near its end (scroll bar, keys, a touchpad's phases), the bound model
    // hears of it once the current event is done, as it does of a classic wheel step; the many
    // moves of one drag or swipe make one report.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // The flag merges a burst of moves into one report: a drag that fires twenty valueChanged
        // signals near the end queues a single call.
        if (endReportQueued_ || !isNearTheEnd())
            return;
        endReportQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The flag is cleared first so later moves can queue again, and the end is checked
                // again because the list may have scrolled away or lost its model before the
                // queued call runs.
                endReportQueued_ = false;
                if (model_ && isNearTheEnd())
                    model_->didEndScrolling();
            },
            Qt::QueuedConnection);
    });
}

WQCollectionView::~WQCollectionView() {
    if (model_)
        model_->releaseView();
}

// The remaining scroll distance is counted in pixels because scrolling is per pixel; it must be
// strictly below kEndReportDistance, and the answer is false without a bound model.
bool WQCollectionView::isNearTheEnd() const {
    return model_ && verticalScrollBar()->maximum() - verticalScrollBar()->value() < kEndReportDistance;
}

void WQCollectionView::setCollectionViewLayout(CollectionLayout* layout) {
    layout_ = layout;
    applyLayout();
}

// Reapplies the current layout when its values have changed in place.
void WQCollectionView::relayout() {
    applyLayout();
}

void WQCollectionView::applyLayout() {
    if (!layout_)
        return;
    // The item height is rounded and kept at least 1: 0.4 rounds to 0 and becomes 1, so the grid
    // cell never has zero height.
    const int height = std::max(1, static_cast<int>(std::lround(layout_->itemHeight)));
    // A ColumnLayout means a left-to-right grid that wraps into rows; any other layout gives a
    // single top-to-bottom column.
    const bool grid = dynamic_cast<ColumnLayout*>(layout_) != nullptr;
    setFlow(grid ? QListView::LeftToRight : QListView::TopToBottom);
    setWrapping(grid);
    setGridSize(QSize(columnWidth(), height));
    // Recomputes the scroll range, footer included, before the footer is placed against it.
    updateGeometries();
    placeFooter();
    viewport()->update();
}

// The widest viewport is 801 wide, less 1 gives 800, less a 15-pixel scroll bar gives 785; three
// columns then get 785 / 3 = 261 each. Without a ColumnLayout there is one column, and the width
// is never below 1.
int WQCollectionView::columnWidth() const {
    const auto* column = dynamic_cast<const ColumnLayout*>(layout_);
    const int columns = column ? std::max(1, column->columnCount) : 1;
    // QListView wraps within the widest viewport less the room of a scroll bar that may appear,
    // so the columns share that width (and do not jump when the scroll bar comes or goes).
    int width = maximumViewportSize().width() - 1;
    if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded)
        width -= verticalScrollBar()->sizeHint().width();
    return std::max(1, width / columns);
}

void WQCollectionView::registerCell(const QString& identifier, QAbstractItemDelegate* delegate) {
    // A delegate with no parent is adopted, so the view deletes it; a delegate that already has a
    // parent stays owned by that parent.
    if (delegate && !delegate->parent())
        delegate->setParent(this);
    cells_.insert(identifier, delegate);
}

LibraryViewModel* WQCollectionView::boundModel() const {
    return model_.data();
}

// Rebinding resets the displayed range and the pressed row, asks the new model to configure its
// cells, and uses the delegate registered under the model's cell identifier; with no such delegate
// the previous one stays.
void WQCollectionView::setBoundModel(LibraryViewModel* model) {
    if (model_ == model)
        return;
    // QAbstractItemView keeps the old selection model alive; it belongs to the old binding.
    QItemSelectionModel* previousSelection = selectionModel();
    model_ = model;
    // {0, -1} is the empty range, the same value visibleRange returns for no rows.
    displayed_ = {0, -1};
    pressedSelectedRow_ = -1;
    setModel(model);
    // Deleted only after setModel, because the view uses the old selection model until the new one
    // replaces it.
    delete previousSelection;
    if (model) {
        model->cellsConfiguredAnew();
        if (QAbstractItemDelegate* cell = cells_.value(model->cellIdentifier()))
            setItemDelegate(cell);
    }
    footerChanged();
    viewport()->update();
}

void WQCollectionView::selectRow(int row) {
    if (!model() || !selectionModel() || row < 0 || row >= model()->rowCount())
        return;
    // A programmatic choice neither scrolls nor reports; the model reports what it selected.
    silentSelection_ = true;
    noScroll_ = true;
    // ClearAndSelect keeps a single selection. setCurrentIndex would normally scroll through
    // scrollTo, which noScroll_ blocks, and selectionChanged sees silentSelection_ and stays
    // quiet.
    selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
    noScroll_ = false;
    silentSelection_ = false;
}

// In single-selection mode this holds at most one row; it is empty while no selection model
// exists.
std::vector<int> WQCollectionView::selectedRows() const {
    std::vector<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    return rows;
}

// reset() clears both the selection and the scroll position, so both are saved first. With offset
// 340 and row 5 selected, row 5 is selected again silently and the offset goes back to 340; the
// scroll bar clamps it if the list has shrunk.
void WQCollectionView::reloadData() {
    const std::vector<int> selected = selectedRows();
    const int offset = contentOffset();
    if (model_)
        model_->cellsConfiguredAnew();
    reset();
    doItemsLayout();
    if (!selected.empty())
        selectRow(selected.front());
    setContentOffset(offset);
    viewport()->update();
}

void WQCollectionView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // While selectRow runs, this suppresses the scroll that setCurrentIndex asks for.
    if (noScroll_)
        return;
    QListView::scrollTo(index, hint);
    // An item of the last row brings the footer below it into sight too: the list's end.
    if (index.isValid() && model() && hint == EnsureVisible) {
        const QModelIndex last = model()->index(model()->rowCount() - 1, 0);
        // Tops are compared, so in a grid every item in the last row counts. With 10 items in 4
        // columns, items 8 and 9 share the last item's top and scroll to the very bottom.
        if (visualRect(index).top() >= visualRect(last).top())
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

void WQCollectionView::scrollToTop() {
    verticalScrollBar()->setValue(0);
}

int WQCollectionView::contentOffset() const {
    return verticalScrollBar()->value();
}

void WQCollectionView::setContentOffset(int offset) {
    verticalScrollBar()->setValue(offset);
}

double WQCollectionView::contentHeight() const {
    // The scroll range already holds the footer's room (updateGeometries).
    return verticalScrollBar()->maximum() + viewport()->height();
}

double WQCollectionView::visibleHeight() const {
    return viewport()->height();
}

void WQCollectionView::setContainerImage(const QString& name) {
    // Repaints only when the background image name actually changes.
    if (containerImage_ == name)
        return;
    containerImage_ = name;
    viewport()->update();
}

void WQCollectionView::footerChanged() {
    // With no bound model the footer text is empty; the footer is placed again either way, since
    // its layout height decides whether it shows.
    footer_->titleLabel->setText(model_ ? model_->footerText() : QString());
    placeFooter();
}

QSize WQCollectionView::thumbnailSize() const {
    // Before any layout has set a grid size, the thumbnail is measured in a 160 by 110 cell.
    const QSize cell = gridSize().isValid() ? gridSize() : QSize(160, 110);
    return VideoItemCellGeometry::thumbnailRect(QRect(QPoint(0, 0), cell)).size();
}

// The menu is non-modal and deletes itself on close. An entry with no action is still shown but
// does nothing. menuShown is emitted after popup so listeners can reach the open menu.
void WQCollectionView::popupMenu(const std::vector<MenuEntry>& entries, QPoint globalPos) {
    if (entries.empty())
        return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("collectionMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MenuEntry& entry : entries) {
        QAction* action = menu->addAction(entry.title);
        action->setEnabled(entry.enabled);
        if (entry.action)
            connect(action, &QAction::triggered, this, entry.action);
    }
    menu->popup(globalPos);
    emit menuShown(menu);
}

// The footer's top is the content's bottom in viewport coordinates: with a content height of 1200
// scrolled down by 900, it sits at 300. It is hidden without a layout or with a height of 0 or
// less.
void WQCollectionView::placeFooter() {
    const int height = layout_ ? static_cast<int>(std::lround(layout_->footerHeight)) : 0;
    if (height <= 0) {
        footer_->hide();
        return;
    }
    const int top = contentsSize().height() - verticalOffset();
    footer_->setGeometry(0, top, viewport()->width(), height);
    footer_->show();
}

void WQCollectionView::updateGeometries() {
    // The base class sets its range first and the footer extension overrides it: content 1000,
    // footer 60 and viewport 400 give a range of 660, paged by the viewport's height.
    QListView::updateGeometries();
    // The footer sits below the last item: the scroll range grows by its height.
    const int footer = layout_ ? static_cast<int>(std::lround(layout_->footerHeight)) : 0;
    if (footer > 0) {
        const int range = std::max(0, contentsSize().height() + footer - viewport()->height());
        verticalScrollBar()->setRange(0, range);
        verticalScrollBar()->setPageStep(viewport()->height());
    }
    placeFooter();
}

void WQCollectionView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Relayouts only when the column width changes, so a resize that changes only the height keeps
    // the grid as it is.
    if (layout_ && gridSize().width() != columnWidth())
        applyLayout();
}

// Returns an inclusive pair of rows. The binary search relies on each row's bottom never lying
// above an earlier row's. If no row reaches the viewport, first is count and the pair {count,
// count - 1} is empty.
std::pair<int, int> WQCollectionView::visibleRange() const {
    const int count = model() ? model()->rowCount() : 0;
    if (count == 0)
        return {0, -1};
    const int height = viewport()->height();
    // Rows run down the list in order: find the first whose cell reaches into the viewport.
    int low = 0, high = count - 1, first = count;
    while (low <= high) {
        const int mid = (low + high) / 2;
        // A bottom at 0 or below it means the cell reaches the viewport's top edge or lies further
        // down.
        if (visualRect(model()->index(mid, 0)).bottom() >= 0) {
            first = mid;
            high = mid - 1;
        } else {
            low = mid + 1;
        }
    }
    int last = first - 1;
    // Walks forward until a cell starts at or below the viewport's bottom edge.
    for (int row = first; row < count; ++row) {
        if (visualRect(model()->index(row, 0)).top() >= height)
            break;
        last = row;
    }
    return {first, last};
}

void WQCollectionView::reportDisplayedRows() {
    // Runs on every paint and reports even when the range has not changed.
    displayed_ = visibleRange();
    if (model_)
        model_->displayedRowsChanged(displayed_.first, displayed_.second);
}

void WQCollectionView::paintEvent(QPaintEvent* event) {
    if (!containerImage_.isEmpty()) {
        QPainter painter(viewport());
        const QSize box = viewport()->size();
        // The image is at most 240 by 180 and shrinks with its aspect ratio kept: a 200 by 300
        // viewport bounds it to 200 by 180, and the result is scaled to 200 by 150.
        const QSize size = QSize(240, 180).scaled(box.boundedTo(QSize(240, 180)), Qt::KeepAspectRatio);
        const QImage picture = libraryImage(containerImage_, size);
        painter.drawImage(QPoint((box.width() - picture.width()) / 2, (box.height() - picture.height()) / 2), picture);
    }
    // The image is painted first so the items cover it.
    QListView::paintEvent(event);
    reportDisplayedRows();
}

// A classic wheel step reports on every step, wherever the list is, without the near-the-end test.
void WQCollectionView::wheelEvent(QWheelEvent* event) {
    QListView::wheelEvent(event);
    // Trackpads send phases (and momentum); only a classic wheel step reports an end.
    if (event->phase() != Qt::NoScrollPhase)
        return;
    if (model_)
        model_->didEndScrolling();
}

// Recorded before the base handler changes the selection, so it says whether the press landed on
// an item that was already selected.
void WQCollectionView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    pressedSelectedRow_ = (index.isValid() && selectionModel() && selectionModel()->isSelected(index)) ? index.row()
                                                                                                       : -1;
    QListView::mousePressEvent(event);
}

// Clicking the selected item again leaves the selection unchanged, so selectionChanged stays
// silent; this report covers that case. The press record is cleared after every release.
void WQCollectionView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // Choosing the chosen item again reports it again.
    if (event->button() == Qt::LeftButton && model_ && index.isValid() && index.row() == pressedSelectedRow_)
        model_->didSelectRows({index.row()});
    pressedSelectedRow_ = -1;
}

void WQCollectionView::mouseDoubleClickEvent(QMouseEvent* event) {
    QListView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton || !model_)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    // A double-click on empty space reports nullopt.
    model_->didDoubleClickItem(index.isValid() ? std::optional<int>(index.row()) : std::nullopt);
}

void WQCollectionView::keyPressEvent(QKeyEvent* event) {
    // Return and Enter act as a double-click on the current item; without a bound model they go to
    // QListView.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && model_) {
        const QModelIndex current = currentIndex();
        model_->didDoubleClickItem(current.isValid() ? std::optional<int>(current.row()) : std::nullopt);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void WQCollectionView::contextMenuEvent(QContextMenuEvent* event) {
    if (!model_)
        return;
    QModelIndex index;
    QPoint global = event->globalPos();
    // A menu opened from the keyboard is anchored at the centre of the current item; a mouse menu
    // uses the item under the pointer and the pointer's position.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        index = currentIndex();
        if (index.isValid())
            global = viewport()->mapToGlobal(visualRect(index).center());
    } else {
        index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    }
    model_->didRightClickItem(index.isValid() ? std::optional<int>(index.row()) : std::nullopt, global);
    event->accept();
}

void WQCollectionView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QListView::selectionChanged(selected, deselected);
    // Only additions are reported; a pure deselection or a selection made by selectRow is not.
    if (!silentSelection_ && model_ && !selected.isEmpty())
        model_->didSelectRows(selectedRows());
}

QItemSelectionModel::SelectionFlags WQCollectionView::selectionCommand(const QModelIndex& index,
                                                                       const QEvent* event) const {
    // A click beside the items, or a toggling click, never empties the selection.
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    QItemSelectionModel::SelectionFlags flags = QListView::selectionCommand(index, event);
    if (flags & (QItemSelectionModel::Toggle | QItemSelectionModel::Deselect))
        return QItemSelectionModel::ClearAndSelect;
    return flags;
}
