#include "MainWindow/window/MainWindowController.h"

#include "MainWindow/pages/AboutViewController.h"
#include "MainWindow/pages/ConfigWindowController.h"
#include "MainWindow/pages/NewFeaturesViewControlller.h"
#include "MainWindow/window/QRCodeController.h"
#include "MainWindow/library/VideoLibraryViewController.h"
#include "MainWindow/window/LeftMenuBar.h"
#include "MainWindow/window/MainWindowSplitView.h"
#include "MainWindow/window/PreviewVideoWindow.h"
#include "MainWindow/search/SearchField.h"
#include "platform/gui/OpenUrl.h"
#include "service/DownloadManager.h"
#include "service/WebModel.h"
#include "shared/AppInfo.h"
#include "MainWindow/window/WindowFit.h"
#include "views/Accessibility.h"
#include "views/Activation.h"
#include "views/OpenLink.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Names a widget for tests and the accessibility bus in the same expression that makes it, so
// one line creates one part of the window.
template <typename W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The main window walks Tab through its parts in the order they stand: the left bar, the title
// row's buttons, the library's tabs, the search field, the catalogue controls, the list, the
// detail pane and the player bar. Controls made later (hot tags, download rows) take their
// place in their part, not at the end of the window.
class TabOrderedWindow : public QMainWindow {
public:
    std::function<std::vector<QWidget*>()> regions;

protected:
    bool focusNextPrevChild(bool next) override {
        if (!regions)
            return QMainWindow::focusNextPrevChild(next);
        QWidget* target = nextInRegions(this, QApplication::focusWidget(), regions(), next);
        if (!target)
            return false;
        target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
};

QToolButton* titleButton(QWidget* parent, const char* name, const QString& text, const QString& toolTip) {
    auto* button = named(new QToolButton(parent), name);
    button->setText(text);
    button->setToolTip(toolTip);
    button->setAccessibleName(text);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
}  // namespace

MainWindowController::MainWindowController(const MainParts& parts, QObject* parent)
    : QObject(parent), parts_(parts), qrC_(std::make_unique<QRCodeController>()) {
    buildWindow();
    makeTransientFor(qrC_->window(), window_);

    // The title row's search field.
    searchField_ = named(new SearchField(parts_.web(), titleRow_), "searchField");
    searchField_->setPlaceholderText(tr("Search"));
    searchField_->setAccessibleName(tr("Search"));
    titleRow_->layout()->addWidget(searchField_);

    // The content views, in menu order: 0 the library screen, 1 the about page.
    contentViews_.push_back(
        (videoLibraryViewController_ = new VideoLibraryViewController(parts_, rightSplitContentView_))->view());
    connect(videoLibraryViewController_, &VideoLibraryViewController::previewRequested, this,
            [this](const QUrl& url, const QString& title) { showPreviewWindow(url, QRect(), title); });
    // Searches and suggestions from the title row go to the library screen.
    static_cast<SearchField*>(searchField_)->setMyDelegate(videoLibraryViewController_);
    contentViews_.push_back((aboutViewController_ = std::make_unique<AboutViewController>(parts_.web()))->view());

    // The left pane's menu bar; its selection chooses the content view.
    leftMenuBar_ = new LeftMenuBar(
        leftSideBar_->rect(),
        [self = QPointer(this)](int index) {
            if (self)
                self->showContent(index);
        },
        parts_.preferences(), parts_.notices(), leftSideBar_);

    // The queue restores its list and restarts unfinished downloads when the window loads.
    parts_.downloads();
    windowDidLoad();
}

MainWindowController::~MainWindowController() = default;

void MainWindowController::buildWindow() {
    auto* window = named(new TabOrderedWindow, "mainWindow");
    window->regions = [this] { return tabRegions(); };
    window_ = window;
    window_->setWindowTitle(QStringLiteral("Tavvel"));
    window_->setAccessibleName(QStringLiteral("Tavvel"));
    // No zoom button; the window keeps its own size range, cut to the screen (fitToScreen).
    window_->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    window_->setMinimumSize(windowfit::kMinimumSize);
    window_->resize(windowfit::kFirstSize);

    auto* split = named(new MainWindowSplitView(window_), "mainSplitView");
    leftSideBar_ = named(new QWidget(split), "leftSideBar");
    leftSideBar_->setFixedWidth(180);
    auto* leftLayout = new QVBoxLayout(leftSideBar_);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftSideBar_->setAutoFillBackground(true);
    QPalette sidePalette = leftSideBar_->palette();
    sidePalette.setColor(QPalette::Window, QColor(68, 88, 107));
    leftSideBar_->setPalette(sidePalette);

    auto* right = named(new QWidget(split), "rightPane");
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);

    titleRow_ = named(new QWidget(right), "titleRow");
    auto* titleLayout = new QHBoxLayout(titleRow_);
    titleLayout->setContentsMargins(12, 6, 12, 6);
    webSite_ = titleButton(titleRow_, "webSite", tr("Web Site"), tr("Open the Tavvel web site"));
    mobileApp_ = titleButton(titleRow_, "mobileApp", tr("Mobile App"), tr("Show the code of the mobile app"));
    help_ = titleButton(titleRow_, "help", tr("Help"), tr("Open the help page"));
    setting_ = titleButton(titleRow_, "setting", tr("Settings"), tr("Open the settings"));
    titleLayout->addWidget(webSite_);
    titleLayout->addWidget(mobileApp_);
    titleLayout->addWidget(help_);
    titleLayout->addStretch(1);
    titleLayout->addWidget(setting_);
    rightLayout->addWidget(titleRow_);

    rightSplitContentView_ = named(new QWidget(right), "rightSplitContentView");
    rightLayout->addWidget(rightSplitContentView_, 1);

    split->addWidget(leftSideBar_);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    // On a screen smaller than the window's design (a laptop at twice the scale), the contents
    // scroll inside the window rather than the window growing past the screen.
    auto* scroll = named(new QScrollArea(window_), "mainScrollArea");
    scroll->setFrameShape(QFrame::NoFrame);
    // Only a frame for scrolling: Tab goes through the controls inside, not to it.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    split->setMinimumSize(windowfit::kMinimumSize);
    scroll->setWidget(split);
    window_->setCentralWidget(scroll);

    connect(webSite_, &QAbstractButton::clicked, this, [this] { showWebSite(webSite_); });
    connect(mobileApp_, &QAbstractButton::clicked, this, [this] { showWebSite(mobileApp_); });
    connect(help_, &QAbstractButton::clicked, this, [this] { showWebSite(help_); });
    connect(setting_, &QAbstractButton::clicked, this, &MainWindowController::showPreferences);
}

void MainWindowController::windowDidLoad() {
    layoutContentViews();
    installLeftMenuBar();
    styleTitleButtons();
    // The search field reaches the library screen through its delegate, set where the screen is made.
    parts_.web().requestGuide();
}

std::vector<QWidget*> MainWindowController::tabRegions() const {
    QWidget* library = videoLibraryViewController_->view();
    auto part = [library](const char* name) { return library->findChild<QWidget*>(QString::fromLatin1(name)); };
    return {leftSideBar_,
            webSite_,
            mobileApp_,
            help_,
            setting_,
            part("tabList"),
            searchField_,
            part("tabHeaderRow"),
            part("hotTagsSlot"),
            videoLibraryViewController_->collectionViewContainer(),
            videoLibraryViewController_->detailPaneSlot(),
            videoLibraryViewController_->nowPlayingSlot(),
            videoLibraryViewController_->bottomArea(),
            aboutViewController_->view()};
}

void MainWindowController::layoutContentViews() {
    // Every content view fills the one cell; only the visible one is seen.
    auto* cell = new QGridLayout(rightSplitContentView_);
    cell->setContentsMargins(0, 0, 0, 0);
    for (QWidget* view : contentViews_)
        cell->addWidget(view, 0, 0);
    showContent(0);
}

void MainWindowController::installLeftMenuBar() {
    leftSideBar_->layout()->addWidget(leftMenuBar_);
}

void MainWindowController::styleTitleButtons() {
    // Bare until hovered: the bezel shows only while the mouse is inside.
    for (QAbstractButton* button : {webSite_, mobileApp_, help_, setting_})
        if (auto* tool = qobject_cast<QToolButton*>(button))
            tool->setAutoRaise(true);
}

void MainWindowController::showWindow() {
    if (!window_->windowHandle()) {
        window_->winId();
        connect(window_->windowHandle(), &QWindow::screenChanged, this, [this] { fitToScreen(); });
        fitToScreen(true);
    } else {
        fitToScreen();
    }
    window_->show();
}

void MainWindowController::fitToScreen(bool firstShowing) {
    QScreen* screen = window_->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QSize frame = window_->frameGeometry().size() - window_->size();
    window_->setMinimumSize(windowfit::fitted(windowfit::kMinimumSize, available, frame));
    if (firstShowing)
        window_->resize(windowfit::fitted(windowfit::kFirstSize, available, frame));
    const QRect inside = windowfit::broughtInside(window_->frameGeometry(), available);
    if (inside == window_->frameGeometry())
        return;
    window_->resize(inside.size() - frame);
    window_->move(inside.topLeft());
}

void MainWindowController::showContent(int index) {
    for (size_t i = 0; i < contentViews_.size(); ++i)
        contentViews_[i]->setVisible(static_cast<int>(i) == index);
}

void MainWindowController::showPreferences() {
    if (!configWindowController_) {
        configWindowController_ = std::make_unique<ConfigWindowController>(parts_.preferences());
        makeTransientFor(configWindowController_->window(), window_);
    }
    configWindowController_->showWindow(window_);
}

void MainWindowController::showNewFeatures() {
    if (!newFeatures_) {
        newFeatures_ = std::make_unique<NewFeaturesViewControlller>(parts_.web(), parts_.notices());
        makeTransientFor(newFeatures_->window(), window_);
    }
    newFeatures_->showWindow(window_);
}

void MainWindowController::showWebSite(QObject* sender) {
    if (sender == mobileApp_)
        qrC_->showWindow();
    else if (sender == webSite_)
        openLink(window_, AppInfo::website());
    else if (sender == help_)
        openLink(window_, AppInfo::helpPage());
}

PreviewVideoWindow& MainWindowController::webViewWindow() {
    if (!webViewWindow_)
        webViewWindow_ = std::make_unique<PreviewVideoWindow>();
    return *webViewWindow_;
}

void MainWindowController::showPreviewWindow(const QUrl& url, QRect frame, const QString& title) {
    PreviewVideoWindow& preview = webViewWindow();
    if (!frame.isNull())
        preview.setGeometry(frame);
    preview.showPreview(url, title);
    preview.show();
    preview.raise();
    preview.activateWindow();
}
