// What the update check's result shows: the upgrade window and the alert.
#include "platform/Bundle.h"
#include "HelperRig.h"
#include "player/CustomAlertWindowController.h"
#include "player/UpgradeWindowController.h"
#include "shared/AppInfo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QTextBlock>
#include <QTextList>
#include <QUrl>

namespace {
// The running version of these tests: 1.0.9.0, shown as 1.0.9(0).
const bool bundleSet = [] {
    platform::setMainBundle({QStringLiteral("1.0.9"), QStringLiteral("0"), QStringLiteral("com.zembo.TavvelHelper")});
    return true;
}();

// The second field is false here. The failed-check tests set it true, with no info.
UpgradeCheckResult offer(const QString& ver, const QString& url = QStringLiteral("https://dl.test/tavvel"),
                         const QString& exp = QStringLiteral("<p>Faster <b>start</b></p>")) {
    return {UpgradeInfo{url, QStringLiteral("md5"), ver, exp}, false};
}

// Records what the program asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Every listed scheme is sent to open() instead of the desktop, including schemes the window
    // must refuse, so a wrongly opened address would be recorded.
    UrlRecorder() {
        for (const char* scheme : {"http", "https", "file", "ftp", "javascript", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // The handlers are unset at destruction, so no handler keeps pointing at a destroyed recorder.
    ~UrlRecorder() override {
        for (const char* scheme : {"http", "https", "file", "ftp", "javascript", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// Only visible UpgradeWindow top-levels count. A hidden window still waiting for deletion does
// not.
int visibleUpgradeWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<UpgradeWindow*>(w) && w->isVisible())
            ++n;
    return n;
}

// The delegate over fakes; it is handed results without asking the service (nothing listens there).
class UpgradeResult : public testing::Test {
protected:
    // Results are handed straight to the delegate, so the service address is never contacted.
    HelperRig rig{QStringLiteral("http://127.0.0.1:9")};
    AppDelegate& delegate = rig.delegate;
};
}  // namespace

TEST_F(UpgradeResult, NewerOfferOpensTheUpgradeWindow) {
    ASSERT_TRUE(bundleSet);
    ASSERT_EQ(AppInfo::version(), "1.0.9.0");
    delegate.handleUpgradeResult(offer(QStringLiteral("1.0.9.1")), /*showUpToDate=*/false);
    ASSERT_TRUE(delegate.upgradeWC());
    UpgradeWindow* window = delegate.upgradeWC()->window();
    EXPECT_TRUE(window->isVisible());
    const QString text = delegate.upgradeWC()->infoLabel()->toPlainText();
    EXPECT_TRUE(text.startsWith("Faster start")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("Version: 1.0.9.1")) << text.toStdString();
    EXPECT_FALSE(delegate.hasUpToDateWindowController());
}

TEST_F(UpgradeResult, VersionsAreComparedByNumber) {
    // "1.0.10.0" sorts before "1.0.9.0" as text, yet it is the later version.
    delegate.handleUpgradeResult(offer(QStringLiteral("1.0.10.0")), true);
    ASSERT_TRUE(delegate.upgradeWC());
    EXPECT_TRUE(delegate.upgradeWC()->window()->isVisible());
    EXPECT_FALSE(delegate.hasUpToDateWindowController());
}

// With showUpToDate false, neither an equal version nor an empty one opens the upgrade window or
// the alert.
TEST_F(UpgradeResult, EqualOrMissingVersionFromTheMenuSaysUpToDate) {
    delegate.handleUpgradeResult(offer(QStringLiteral("1.0.9.0")), /*showUpToDate=*/false);
    delegate.handleUpgradeResult(offer(QString()), false);
    EXPECT_FALSE(delegate.upgradeWC());
    EXPECT_FALSE(delegate.hasUpToDateWindowController());  // the start-up check stays silent

    delegate.handleUpgradeResult(offer(QStringLiteral("1.0.9.0")), true);
    EXPECT_FALSE(delegate.upgradeWC());
    CustomAlertWindowController& alert = delegate.upToDateWindowController();
    EXPECT_TRUE(alert.window()->isVisible());
    EXPECT_EQ(alert.window()->windowTitle(), "Tavvel") << "the product's name, not the program's";
    EXPECT_EQ(alert.titleLabel()->text(), "You're up to date");
    // The alert shows the running version as 1.0.9(0): the build number in parentheses.
    EXPECT_TRUE(alert.infoLabel()->text().startsWith("1.0.9(0)")) << alert.infoLabel()->text().toStdString();

    // The same alert is reused; its texts are set again.
    alert.ok();
    EXPECT_FALSE(alert.window()->isVisible());
    // A default result, with no info and the flag false, asked for from the menu, also reports up
    // to date.
    delegate.handleUpgradeResult(UpgradeCheckResult{}, true);
    EXPECT_EQ(&delegate.upToDateWindowController(), &alert);
    EXPECT_TRUE(alert.window()->isVisible());
    EXPECT_EQ(alert.titleLabel()->text(), "You're up to date");
}

// A failed check (no info, flag true) stays silent at start-up. From the menu it shows the network
// alert instead of "up to date".
TEST_F(UpgradeResult, FailedCheckFromTheMenuSaysSo) {
    delegate.handleUpgradeResult(UpgradeCheckResult{std::nullopt, true}, /*showUpToDate=*/false);
    EXPECT_FALSE(delegate.hasUpToDateWindowController());

    delegate.handleUpgradeResult(UpgradeCheckResult{std::nullopt, true}, true);
    CustomAlertWindowController& alert = delegate.upToDateWindowController();
    EXPECT_TRUE(alert.window()->isVisible());
    EXPECT_EQ(alert.titleLabel()->text(), "Fail to connect network");
    EXPECT_NE(alert.titleLabel()->text(), "You're up to date");
}

TEST_F(UpgradeResult, ResultIsHandledOnALaterTurn) {
    // postUpgradeResult only queues the result. The window appears once the event loop has run.
    delegate.postUpgradeResult(offer(QStringLiteral("2.0")), false);
    EXPECT_FALSE(delegate.upgradeWC());
    QCoreApplication::processEvents();
    EXPECT_TRUE(delegate.upgradeWC());
}

TEST_F(UpgradeResult, TwoOffersLeaveOneWindow) {
    delegate.handleUpgradeResult(offer(QStringLiteral("2.0")), false);
    QPointer<UpgradeWindow> first = delegate.upgradeWC()->window();
    delegate.handleUpgradeResult(offer(QStringLiteral("2.1")), false);
    // The first window may be removed by deferred deletion, so those events are flushed first. The
    // QPointer then tells whether the window still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!first || !first->isVisible());
    EXPECT_EQ(visibleUpgradeWindows(), 1);
    EXPECT_TRUE(delegate.upgradeWC()->infoLabel()->toPlainText().endsWith("Version: 2.1"));
}

TEST(UpgradeWindowButton, OpensOnlyWebAddressesAndAlwaysCloses) {
    UrlRecorder recorder;
    // The refused addresses are: empty, a file path, script, ftp, free text, and https without a
    // host. Each one must close the window without opening anything.
    const QStringList refused = {QString(),
                                 QStringLiteral("file:///etc/passwd"),
                                 QStringLiteral("javascript:alert(1)"),
                                 QStringLiteral("ftp://dl.test/t"),
                                 QStringLiteral("not a url at all"),
                                 QStringLiteral("https://")};
    for (const QString& url : refused) {
        UpgradeWindowController controller;
        controller.upgradeInfo = offer(QStringLiteral("2.0"), url).info;
        controller.showWindow();
        controller.window()->openUpdate();
        EXPECT_FALSE(controller.window()->isVisible()) << url.toStdString();
    }
    EXPECT_TRUE(recorder.opened.isEmpty());

    for (const QString& url : {QStringLiteral("https://dl.test/t?a=1"), QStringLiteral("http://dl.test/t")}) {
        UpgradeWindowController controller;
        controller.upgradeInfo = offer(QStringLiteral("2.0"), url).info;
        controller.showWindow();
        // The click is sent through the button's signal rather than openUpdate(), so the button's
        // connection is covered too.
        emit controller.upgradeButton()->clicked();
        EXPECT_FALSE(controller.window()->isVisible());
    }
    ASSERT_EQ(recorder.opened.size(), 2);
    EXPECT_EQ(recorder.opened[0], QUrl("https://dl.test/t?a=1"));
    EXPECT_EQ(recorder.opened[1], QUrl("http://dl.test/t"));
}

TEST(UpgradeWindowButton, WithoutOfferShowsVersionOneAndCloses) {
    UrlRecorder recorder;
    UpgradeWindowController controller;
    controller.showWindow();
    // With no upgradeInfo, the version line reads "Version: 1.0".
    EXPECT_EQ(controller.infoLabel()->toPlainText(), "Version: 1.0");
    controller.window()->performClose();
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_TRUE(recorder.opened.isEmpty());
}

TEST(UpgradeWindowNotes, NotesNeverLoadResources) {
    UpgradeWindowController controller;
    controller.upgradeInfo = offer(QStringLiteral("2.0"), QStringLiteral("https://x.test"),
                                   QStringLiteral("<p>See</p><img src=\"file:///etc/hostname\">"))
                                 .info;
    controller.window();
    auto* notes = static_cast<UpgradeNotesView*>(controller.infoLabel());
    // An invalid result means the image in the notes, which points at a local file, is never read.
    EXPECT_FALSE(notes->loadResource(QTextDocument::ImageResource, QUrl("file:///etc/hostname")).isValid());
    EXPECT_TRUE(notes->toPlainText().startsWith("See"));
}

TEST(UpgradeWindowNotes, VersionLineStandsApartFromTheNotes) {
    UpgradeWindowController controller;
    controller.upgradeInfo = offer(QStringLiteral("2.0"), QStringLiteral("https://x.test"),
                                   QStringLiteral("<ul><li>One</li><li><b>Two</b></li></ul>"))
                                 .info;
    controller.window();
    // The version line must be a block of its own. It is not in the list and not bold, and the
    // block before it holds the last item, "Two".
    const QTextBlock last = controller.infoLabel()->document()->lastBlock();
    EXPECT_EQ(last.text(), "Version: 2.0");
    EXPECT_EQ(last.textList(), nullptr);
    EXPECT_NE(last.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(last.previous().text(), "Two");
}

TEST(CustomAlert, KeepsOnlyTheCloseButton) {
    CustomAlertWindowController alert;
    // CustomizeWindowHint with only the close hint leaves the minimise, maximise and full-screen
    // buttons off.
    const Qt::WindowFlags flags = alert.window()->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowFullscreenButtonHint));
    alert.showWindow();
    emit alert.okButton()->clicked();
    EXPECT_FALSE(alert.window()->isVisible());
}

#include "upgrade_windows_test.moc"
