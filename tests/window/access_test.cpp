// The main window to the keyboard and to screen readers, in process: every control's role, state
// and action, the Tab road through the window's parts, the download rows' buttons and the focus
// after a delete, and the messages for an empty download tab and for a browser that cannot open.
#include "MainWindow/library/VideoLibraryViewController.h"
#include "MainWindow/library/WQCollectionView.h"
#include "MainWindow/pages/ConfigWindowController.h"
#include "MainWindow/window/LeftMenuBar.h"
#include "MainWindow/window/LeftMenuCell.h"
#include "MainWindowRig.h"
#include "service/DownloadManager.h"
#include "support/MainWindowTestSupport.h"
#include "views/Accessibility.h"
#include "views/ClickableImageView.h"
#include "views/SwitchButton.h"
#include "views/TabTitleView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <utility>

using namespace mainwindowtest;
using testsupport::shownWindows;

namespace {
using testsupport::drain;

// A null widget gives null here rather than a query, so actions() below can pass that null on
// instead of failing.
QAccessibleInterface* accessible(QWidget* widget) {
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

// A null node, or a node that offers no actions, gives null, and act() turns that into a fatal
// assertion.
QAccessibleActionInterface* actions(QAccessibleInterface* node) {
    return node ? node->actionInterface() : nullptr;
}

// Searches the main window's descendants by object name and gives null when none has that name.
template <typename W = QWidget>
W* part(const char* name) {
    return controller().window()->findChild<W*>(QString::fromLatin1(name));
}

// Shows and activates the main window, then waits for the platform to report it active. Keyboard
// focus and Tab only work in an active window, so each test asserts on the result.
bool activeWindow() {
    QMainWindow* window = controller().window();
    controller().showWindow();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Used after each alert check so that the next case in a loop starts with no shown window of that
// name. The next case's wait for a non-empty list relies on this, or it would pass at once on the
// old alert.
void closeAlerts(const char* name) {
    for (QWidget* w : shownWindows(name))
        w->close();
    drain();
}

// The node of `widget`, in `role`, named and reached by the keyboard.
QAccessibleInterface* control(QWidget* widget, QAccessible::Role role) {
    // These are EXPECTs, not ASSERTs, so every mismatch is reported and the node is still
    // returned; a null node is handed back for the caller to assert on.
    QAccessibleInterface* node = accessible(widget);
    EXPECT_TRUE(node);
    if (node) {
        EXPECT_EQ(node->role(), role);
        EXPECT_FALSE(node->text(QAccessible::Name).isEmpty());
        EXPECT_TRUE(node->state().focusable);
    }
    return node;
}

// Does `action` on `widget` as a screen reader does.
void act(QWidget* widget, QAccessible::Role role, const QString& action) {
    // control() records role, name and focus mismatches first. The ASSERTs below stop only this
    // helper, which is why callers wrap act() in ASSERT_NO_FATAL_FAILURE. The streamed text lists
    // the actions the node does offer when the wanted one is missing.
    QAccessibleInterface* node = control(widget, role);
    ASSERT_TRUE(actions(node));
    ASSERT_TRUE(actions(node)->actionNames().contains(action)) << actions(node)->actionNames().join(',').toStdString();
    actions(node)->doAction(action);
    drain();
}

// No null check here, so callers must pass a widget that has an accessible node.
bool selected(QWidget* widget) {
    return accessible(widget)->state().selected;
}
}  // namespace

TEST(MainWindowAccess, ControlsShowTheirRolesStatesAndActions) {
    // It is true once the rig has set the offscreen platform and the refusing service address.
    ASSERT_TRUE(kEnvironment);
    ASSERT_TRUE(activeWindow());
    VideoLibraryViewController* library = controller().videoLibraryViewController();
    Preferences& preferences = Preferences::shared();
    const QString press = QAccessibleActionInterface::pressAction();

    QWidget* videoSwitch = part("videoDesktopSwitch");
    // The cast gives the braced list one element type, QWidget*, so the loop variable can be
    // deduced.
    for (QWidget* w : {videoSwitch, static_cast<QWidget*>(library->onlineTab()), part("aboutCell")})
        ASSERT_TRUE(accessible(w));
    // The switch's start state is read from preferences so the loop toggles to the opposite and
    // back, leaving the setting as it was. For example, wasOpen false gives the order true, then
    // false.
    const bool wasOpen = preferences.isOpenPlayer();
    EXPECT_TRUE(accessible(videoSwitch)->state().checkable);
    EXPECT_EQ(bool(accessible(videoSwitch)->state().checked), wasOpen);
    for (const bool open : {!wasOpen, wasOpen}) {
        ASSERT_NO_FATAL_FAILURE(act(videoSwitch, QAccessible::CheckBox, QAccessibleActionInterface::toggleAction()));
        EXPECT_EQ(bool(accessible(videoSwitch)->state().checked), open);
        EXPECT_EQ(preferences.isOpenPlayer(), open);
    }

    QAccessibleInterface* online = accessible(library->onlineTab());
    EXPECT_EQ(online->parent()->role(), QAccessible::PageTabList);
    EXPECT_EQ(online->parent()->childCount(), 3);
    // Local starts selected, so pressing online must move the selection, and both tabs are checked
    // before and after.
    EXPECT_FALSE(selected(library->onlineTab()));
    EXPECT_TRUE(selected(library->localTab()));
    ASSERT_NO_FATAL_FAILURE(act(library->onlineTab(), QAccessible::PageTab, press));
    EXPECT_TRUE(selected(library->onlineTab()));
    EXPECT_FALSE(selected(library->localTab()));

    QAccessibleInterface* arrow = control(library->categoryButton(), QAccessible::Button);
    ASSERT_TRUE(arrow);
    EXPECT_FALSE(arrow->state().checkable);
    EXPECT_TRUE(arrow->state().expandable);
    EXPECT_FALSE(arrow->state().expanded);
    EXPECT_TRUE(actions(arrow)->actionNames().contains(press));

    // Ends back on the local tab, so the library is left on the tab it started on.
    ASSERT_NO_FATAL_FAILURE(act(library->downloadTab(), QAccessible::PageTab, press));
    EXPECT_TRUE(selected(library->downloadTab()));
    ASSERT_NO_FATAL_FAILURE(act(library->localTab(), QAccessible::PageTab, press));
    EXPECT_TRUE(selected(library->localTab()));
    EXPECT_FALSE(selected(library->downloadTab()));

    EXPECT_FALSE(selected(part("aboutCell")));
    // Each pair is a left-bar cell and the contentViews() index it must show. The about cell comes
    // first, so the loop ends on index 0, the view the window starts with.
    for (const auto& [cell, page] : {std::pair{"aboutCell", 1}, {"videoCell", 0}}) {
        SCOPED_TRACE(cell);
        ASSERT_NO_FATAL_FAILURE(act(part(cell), QAccessible::Button, press));
        EXPECT_TRUE(selected(part(cell)));
        EXPECT_TRUE(controller().contentViews()[page]->isVisible());
    }

    QAccessibleInterface* logo = control(part("logo"), QAccessible::Button);
    ASSERT_TRUE(logo);
    EXPECT_TRUE(actions(logo)->actionNames().contains(press));

    // The settings window is a dialog, not a bare pane.
    controller().showPreferences();
    // The settings window is closed right after its role is checked, so the Tab walk below covers
    // only the main window.
    QAccessibleInterface* settings = accessible(controller().configWindowController()->window());
    EXPECT_EQ(settings->role(), QAccessible::Dialog);
    controller().configWindowController()->window()->close();

    // Every control that Tab reaches has a name.
    for (QWidget* w : tabRoad(controller().window(), {}))
        EXPECT_FALSE(accessible(w)->text(QAccessible::Name).isEmpty()) << w->objectName().toStdString();
}

TEST(MainWindowAccess, TabWalksLeftBarTitleTabsSearchListDetailAndPlayerBar) {
    ASSERT_TRUE(activeWindow());
    VideoLibraryViewController* library = controller().videoLibraryViewController();
    // Starts on the local tab so that the walk meets that tab's controls.
    library->switchTab(library->localTab());
    drain();
    // The parts in the order Tab must meet them.
    const std::vector<QWidget*> parts = {controller().leftSideBar(),
                                         controller().webSite()->parentWidget(),
                                         part("tabList"),
                                         controller().searchField(),
                                         part("tabHeaderRow"),
                                         part("hotTagsSlot"),
                                         library->collectionViewContainer(),
                                         library->detailPaneSlot(),
                                         library->nowPlayingSlot(),
                                         library->bottomArea()};
    // Maps a widget to the index of the part it is or lies in, or -1 for none. The exact match is
    // tried first because a part can lie inside an earlier part, and the ancestor loop would give
    // the outer one. For example, if parts[2] lay inside parts[1], focus on parts[2] itself gives
    // 2, not 1.
    auto partOf = [&](QWidget* w) {
        const auto self = std::find(parts.begin(), parts.end(), w);  // before a part it lies in
        if (self != parts.end())
            return int(self - parts.begin());
        for (size_t i = 0; i < parts.size(); ++i)
            if (parts[i] == w || parts[i]->isAncestorOf(w))
                return int(i);
        return -1;
    };
    // The walk starts on the logo in the left bar, part 0.
    part<LeftMenuBar>("leftMenuBar")->logo()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return part("logo")->hasFocus(); }));
    std::vector<int> met;
    // Capped at 200 presses, so a Tab cycle that never drops to a lower part cannot hang the test.
    for (int step = 0; step < 200; ++step) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        const int at = partOf(focus);
        // A drop in part index is taken as the wrap to the left bar. Focus outside every part
        // gives -1, which ends the walk the same way.
        if (!met.empty() && at < met.back())
            break;  // wrapped around to the left bar
        // Only changes of part are recorded, so met holds one entry per stretch of focus in a
        // part, for example 0,1,2,3,6,9.
        if (met.empty() || met.back() != at)
            met.push_back(at);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    // The title row's buttons, the list and the player bar are always there; the others when
    // they hold a control.
    for (int wanted : {0, 1, 2, 3, 6, 9})
        EXPECT_NE(std::find(met.begin(), met.end(), wanted), met.end()) << "part " << wanted << " never reached";
    EXPECT_TRUE(std::is_sorted(met.begin(), met.end()));
    // The last part met before the wrap must be the bottom area, index 9.
    EXPECT_EQ(met.back(), 9) << "the walk ends in the player bar";
    // The search field was passed without its popup keeping the focus.
    EXPECT_FALSE(controller().searchField()->hasFocus());
}

TEST(MainWindowAccess, DownloadRowsShowTheirButtonsAndADeleteKeepsTheFocusInTheList) {
    ASSERT_TRUE(activeWindow());
    VideoLibraryViewController* library = controller().videoLibraryViewController();
    DownloadManager& queue = MainParts::make().downloads();
    // Walks a copy of the list, so removals from the queue cannot disturb the loop.
    for (const auto& item : std::vector(queue.progressArray()))
        queue.removeDownload(item.get());
    VideoDetail download = testsupport::video(QStringLiteral("row1"), QStringLiteral("Row one"));
    download.url = QStringLiteral("http://127.0.0.1:1/row1.mp4");
    queue.addDownload(download);
    library->switchTab(library->downloadTab());
    WQCollectionView* list = library->collectionView();
    // Waits for both the row and its index widget, because the row's buttons are looked up in that
    // widget below.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return list->model()->rowCount() == 1 && list->indexWidget(list->model()->index(0, 0)); }));
    // Written as a conjunction, so a label that does not exist yet (null) passes as well as a
    // hidden one.
    EXPECT_FALSE(library->emptyDownloads() && library->emptyDownloads()->isVisible());

    // The row and its two buttons are in the list to screen readers, with their names.
    QAccessibleInterface* listNode = accessible(list);
    ASSERT_EQ(listNode->childCount(), 1);
    QAccessibleInterface* row = listNode->child(0);
    ASSERT_TRUE(row);
    QStringList buttons;
    // A recursive walk that collects the names of Button nodes at any depth under the row. It is a
    // std::function because the lambda calls itself.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            if (child->role() == QAccessible::Button)
                buttons.append(child->text(QAccessible::Name));
            walk(child);
        }
    };
    walk(row);
    EXPECT_EQ(buttons.size(), 2);
    EXPECT_TRUE(buttons.contains(QStringLiteral("Delete")));
    // The second button is Pause or Resume, depending on the download's state when it is read.
    EXPECT_TRUE(buttons.contains(QStringLiteral("Pause")) || buttons.contains(QStringLiteral("Resume")));

    // Delete by keyboard: the row goes, the focus stays in the list, the tab says it is empty.
    QWidget* remove = list->indexWidget(list->model()->index(0, 0))
                          ->findChild<QWidget*>(QStringLiteral("downloadDelete"));
    ASSERT_TRUE(remove);
    remove->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return remove->hasFocus(); }));
    // Space presses the focused button, as the keyboard would.
    QTest::keyClick(remove, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == 0; }));
    drain();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    // Focus must stay on the list or one of its descendants after the row widget that held it is
    // gone.
    EXPECT_TRUE(focus == list || list->isAncestorOf(focus)) << focus->objectName().toStdString();
    // Again null-checked, since the empty message may only be made once the list empties.
    ASSERT_TRUE(QTest::qWaitFor([&] { return library->emptyDownloads() && library->emptyDownloads()->isVisible(); }));
    EXPECT_EQ(library->emptyDownloads()->text(), QStringLiteral("There are no downloads."));
    library->switchTab(library->localTab());
    drain();
    EXPECT_FALSE(library->emptyDownloads()->isVisible());
}

// Where no browser opens, the link's address is shown in a message to copy; where one does,
// nothing is said.
TEST(MainWindowAccess, ALinkThatNoBrowserOpensIsToldWithItsAddress) {
    ASSERT_TRUE(activeWindow());
    // This folder serves as a bin directory whose xdg-open script appends each address it gets to
    // opened.log. The script exits 3 when the address contains the help page's fragment, and 0
    // otherwise.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString log = bin.filePath(QStringLiteral("opened.log"));
    // Fails for the help page, as xdg-open does when it finds no browser.
    const QString script = testsupport::writeFile(
        bin.filePath(QStringLiteral("xdg-open")),
        QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\ncase \"$1\" in *67.html*) exit 3;; esac\nexit 0\n")
            .arg(log)
            .toUtf8());
    // Owner execute permission lets the PATH lookup run the script.
    ASSERT_TRUE(
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // An empty folder as PATH means no opener is found at all.
    QTemporaryDir empty;
    // PATH and BROWSER are saved for restoring at the end. BROWSER is unset so that only the PATH
    // lookup decides whether an opener exists.
    const QByteArray path = qgetenv("PATH");
    const QByteArray browser = qgetenv("BROWSER");
    qunsetenv("BROWSER");
    controller().showContent(0);
    auto* upload = controller().window()->findChild<QAbstractButton*>(QStringLiteral("uploadLink"));
    auto* aboutSite = controller().window()->findChild<QAbstractButton*>(QStringLiteral("websiteButton"));
    ASSERT_TRUE(upload && aboutSite);
    // Each case pairs a PATH with the button to click and the address the alert must show.
    const struct {
        const char* what;
        QString pathDir;
        QAbstractButton* button;
        QUrl address;
    } cases[] = {
        {"help, xdg-open fails", bin.path(), controller().help(), AppInfo::helpPage()},
        {"web site, no opener at all", empty.path(), controller().webSite(), AppInfo::website()},
        {"upload, no opener at all", empty.path(), upload, AppInfo::uploadPage()},
        {"about page's site, no opener", empty.path(), aboutSite, AppInfo::website()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qputenv("PATH", c.pathDir.toLocal8Bit());
        c.button->click();
        ASSERT_TRUE(QTest::qWaitFor([] { return !shownWindows("openLinkFailedAlert").empty(); }));
        auto* alert = qobject_cast<QMessageBox*>(shownWindows("openLinkFailedAlert").front());
        ASSERT_TRUE(alert);
        // The address is in the informative text so the user can copy it.
        EXPECT_EQ(alert->informativeText(), c.address.toString());
        // The alert may be window-modal but must not block the whole application.
        EXPECT_FALSE(alert->isModal() && alert->windowModality() == Qt::ApplicationModal);
        closeAlerts("openLinkFailedAlert");
    }

    // A browser that opens: xdg-open is asked and nothing is said, while the failing page after
    // it still is.
    qputenv("PATH", bin.path().toLocal8Bit());
    // With the script first on PATH, the website address makes it exit 0. The wait ends once the
    // log shows that address, proving xdg-open was asked.
    controller().webSite()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QFile opened(log);
        return opened.open(QIODevice::ReadOnly) && opened.readAll().contains(AppInfo::website().toString().toUtf8());
    }));
    controller().help()->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return !shownWindows("openLinkFailedAlert").empty(); }));
    // Drains before counting, so a second alert raised for the website would show up in the count
    // of one.
    drain();
    const auto told = shownWindows("openLinkFailedAlert");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(qobject_cast<QMessageBox*>(told.front())->informativeText(), AppInfo::helpPage().toString());
    closeAlerts("openLinkFailedAlert");
    qputenv("PATH", path);
    // An empty or unset BROWSER is left unset.
    if (!browser.isEmpty())
        qputenv("BROWSER", browser);
}
