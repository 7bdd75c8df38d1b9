// The main window on a laptop screen at twice the scale (1600 x 1000 pixels: 800 x 500 of the
// window's units), beside a large monitor: it opens inside the screen, every part of it within
// reach, and a window moved over from the large monitor comes back inside the small screen.
#include "MainWindow/window/WindowFit.h"
#include "MainWindowRig.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QWindow>

using namespace mainwindowtest;

namespace {
// Before the application object: every screen at twice the scale.
const bool kScaled = [] {
    qputenv("QT_SCALE_FACTOR", "2");
    return true;
}();
}  // namespace

TEST(SmallScreen, FittedSizesAndPlacesFollowTheAvailableArea) {
    using namespace windowfit;
    const struct {
        QSize wanted;
        QRect available;
        QSize frame;
        QSize fits;
    } sizes[] = {
        {kFirstSize, QRect(0, 0, 1920, 1050), QSize(2, 30), kFirstSize},        // room enough
        {kFirstSize, QRect(0, 28, 800, 472), QSize(2, 30), QSize(798, 442)},    // a laptop at 2x
        {kMinimumSize, QRect(0, 0, 1000, 620), QSize(0, 30), QSize(960, 590)},  // height only
        {kMinimumSize, QRect(), QSize(0, 30), kMinimumSize},                    // no screen known
    };
    for (const auto& c : sizes)
        EXPECT_EQ(fitted(c.wanted, c.available, c.frame), c.fits) << c.available.width() << 'x' << c.available.height();
    const QRect laptop(0, 28, 800, 472);
    EXPECT_EQ(broughtInside(QRect(10, 40, 400, 300), laptop), QRect(10, 40, 400, 300));
    EXPECT_EQ(broughtInside(QRect(700, 300, 400, 300), laptop), QRect(400, 200, 400, 300));
    EXPECT_EQ(broughtInside(QRect(-50, 0, 1200, 900), laptop), laptop);
}

TEST(SmallScreen, TheWindowFitsAtTwiceTheScaleAndComesBackInside) {
    ASSERT_TRUE(kEnvironment && kScaled);
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    QScreen* laptop = screens[0];
    QScreen* monitor = screens[1];
    EXPECT_EQ(laptop->devicePixelRatio(), 2.0);
    const QRect small = laptop->availableGeometry();
    ASSERT_EQ(small.size(), QSize(800, 500));

    QMainWindow* window = controller().window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->screen(), laptop);
    EXPECT_TRUE(small.contains(window->frameGeometry())) << window->width() << 'x' << window->height();
    EXPECT_LE(window->minimumWidth(), small.width());
    EXPECT_LE(window->minimumHeight(), small.height());

    // What lies beyond the window's room is reached by scrolling: the player bar and the detail
    // pane's button come into sight.
    auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("mainScrollArea"));
    ASSERT_TRUE(scroll);
    for (const char* name : {"bottomArea", "detailPaneSlot", "setting", "searchField"}) {
        auto* part = window->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_TRUE(part) << name;
        scroll->ensureWidgetVisible(part, 0, 0);
        const QRect shown(part->mapTo(scroll->viewport(), QPoint()), part->size());
        EXPECT_TRUE(scroll->viewport()->rect().intersects(shown)) << name;
    }

    // Made large on the large monitor, then brought back onto the laptop: inside it again.
    window->windowHandle()->setScreen(monitor);
    window->setGeometry(QRect(monitor->availableGeometry().topLeft() + QPoint(20, 20), QSize(1500, 900)));
    EXPECT_EQ(window->size(), QSize(1500, 900));
    window->windowHandle()->setScreen(laptop);
    EXPECT_TRUE(QTest::qWaitFor([&] { return small.contains(window->frameGeometry()); }, 5000))
        << window->x() << ',' << window->y() << ' ' << window->width() << 'x' << window->height();
}
