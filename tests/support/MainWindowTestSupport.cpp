/*
 * Helpers shared by the window tests. They build test frames and video records, scroll the
 * library's grid, reset the shared settings and the library, and wait for the library's queued
 * read. mainParts starts from MainParts::make and swaps in whichever web model or download queue a
 * test passes, leaving the other getters as they are. writtenSuite flushes the setters' queue
 * before it synchronizes, so reads see what a test has just set. LibraryTest sets the main bundle,
 * settings and database before each test, and after each test it drains pending events before it
 * clears the database.
 */
#include "support/MainWindowTestSupport.h"

#include "MainWindow/library/LibraryViewModel.h"
#include "MainWindow/library/LocalLibraryIndex.h"
#include "platform/AppLauncher.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/gui/OpenUrl.h"
#include "service/LocalLibraryModel.h"
#include "shared/LocalVideoDBManager.h"
#include "shared/Preferences.h"
#include "support/ProcessHelpers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScrollBar>
#include <QProcess>
#include <QTest>

namespace testsupport {

QStringList writeFrames(const QString& folder, int count) {
    QStringList urls;
    for (int i = 0; i < count; ++i) {
        QImage frame(1280, 720, QImage::Format_RGBA8888);
        // The hue steps by 15 and wraps at 360, so 24 frames pass before a colour repeats; frame
        // 25, for example, gets hue 15.
        frame.fill(QColor::fromHsv(i * 15 % 360, 200, 200));
        const QString path = QDir(folder).filePath(QStringLiteral("frame%1.png").arg(i));
        frame.save(path, "PNG");
        urls << QUrl::fromLocalFile(path).toString();
    }
    return urls;
}

// Steps from the top to the maximum and back to 0. With pixelsPerFrame above 0 it waits 16 ms per
// step, as one frame would. Otherwise it moves a page at a time and waits after each step for the
// running thumbnails to reach zero, returning false if any wait ran out.
bool scrollEndToEndAndBack(WQCollectionView& view, int pixelsPerFrame) {
    QScrollBar* bar = view.verticalScrollBar();
    const LibraryViewModel* model = view.boundModel();
    const auto settled = [model] {
        return QTest::qWaitFor([model] { return !model || model->runningThumbnailCount() == 0; }, 20000);
    };
    const int step = pixelsPerFrame > 0 ? pixelsPerFrame : bar->pageStep();
    bool arrived = true;
    auto show = [&](int value) {
        bar->setValue(value);
        view.viewport()->repaint();
        if (pixelsPerFrame > 0)
            QTest::qWait(16);
        else
            arrived = settled() && arrived;
    };
    for (int value = 0; value < bar->maximum(); value += step)
        show(value);
    for (int value = bar->maximum(); value > 0; value -= step)
        show(value);
    show(0);
    return settled() && arrived;
}

// Field 1 of statm counts resident pages, taken here as 4096 bytes each; 25600 pages gives 100
// MiB. The result is 0 if the file can't be read or has too few fields.
double residentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

MainParts mainParts(WebModel* web, DownloadManager* downloads) {
    MainParts parts = MainParts::make();
    if (web)
        parts.web = [web]() -> WebModel& { return *web; };
    if (downloads) {
        parts.downloads = [downloads]() -> DownloadManager& { return *downloads; };
        // downloadsIfMade hands out the same pointer, so code that asks whether a queue was made
        // gets the injected one.
        parts.downloadsIfMade = [downloads] { return downloads; };
    }
    return parts;
}

VideoDetail video(const QString& sign, const QString& title, const QString& imgurl) {
    VideoDetail v;
    v.sign = sign;
    // An empty title becomes "Title " followed by the sign, e.g. "Title 3".
    v.title = title.isEmpty() ? QStringLiteral("Title ") + sign : title;
    v.imgurl = imgurl;
    return v;
}

std::vector<VideoDetail> videos(int count, const QString& prefix) {
    std::vector<VideoDetail> list;
    for (int i = 0; i < count; ++i)
        list.push_back(video(prefix + QString::number(i)));
    return list;
}

QStringList librarySigns() {
    QStringList signs;
    for (const VideoDetail& v : LocalVideoDBManager::shared().allVideos())
        signs << v.sign;
    return signs;
}

QStringList libraryTitles() {
    QStringList titles;
    for (const VideoDetail& v : LocalVideoDBManager::shared().allVideos())
        titles << v.title;
    return titles;
}

void emptyLibrary() {
    LocalVideoDBManager::shared().deleteAllVideos();
    const QString folder = LocalLibraryModel::downloadVideoDirectory().toLocalFile();
    // A folder that a test made read-only gives its files up too.
    QDirIterator dirs(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (dirs.hasNext())
        QFile::setPermissions(dirs.next(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(folder).removeRecursively();
    // The folder is made again, empty, for the next test's downloads.
    QDir().mkpath(folder);
}

// Five rounds, so events posted while earlier ones are handled also run.
void drain() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

bool waitForLibraryRows() {
    drain();  // a read asked for on a queued turn (a screen's first reload) is asked by now
    // Waits up to 20 s until the library reports no read pending; the drain after it handles the
    // events that the finished read posted.
    const bool read = QTest::qWaitFor([] { return !MainParts::make().library().isWaiting(); }, 20000);
    drain();
    return read;
}

bool rereadLibrary() {
    MainParts::make().library().refresh();
    return waitForLibraryRows();
}

std::vector<QWidget*> shownWindows(const char* name) {
    std::vector<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            found.push_back(w);
    return found;
}

// Returns whether the window was exposed before the wait ran out.
bool showExposed(QWidget* widget, QSize size) {
    widget->resize(size);
    widget->show();
    return QTest::qWaitForWindowExposed(widget);
}

void actAsMainProgram() {
    platform::setMainBundle(
        {QStringLiteral("1.0.0"), QStringLiteral("1"), QString::fromLatin1(platform::kMainAppIdentifier)});
}

void resetSharedSettings() {
    Preferences& settings = Preferences::shared();
    settings.setMonitorArrange(0);
    settings.setScreenIndex(0);
    settings.setPlayModel(0);
    settings.setPlayingVideoSign(std::nullopt);
    settings.setVolume(0.5f);
    settings.setMute(false);
    settings.setAlreadyImportVideo(false);
    settings.setIsOpenPlayer(true);
    settings.setIsPlaying(true);
    settings.setAutolaunch(true);
}

void useUnreachableService() {
    qputenv("TAVVEL_SERVICE_URL", refusedServiceUrl().toUtf8());
}

platform::DefaultsSuite& writtenSuite() {
    Preferences::shared().flush();  // what the setters queued
    Preferences::sharedDefaults().synchronize();
    return Preferences::sharedDefaults();
}

// The value is written by a separate settings program, so the change comes from outside this
// process. A child that runs over 10 s, or exits with a non-zero code, fails the test.
void setInOtherProcess(const QString& key, const QString& value) {
    QProcess child;
    startChild(child, QStringLiteral(SETTINGS_CHILD), {QStringLiteral("set"), key, value});
    ASSERT_TRUE(child.waitForFinished(10000));
    ASSERT_EQ(child.exitCode(), 0);
}

QString testVideo(const QString& clip) {
    return QDir(QStringLiteral(TAVVEL_TEST_VIDEOS_DIR)).filePath(clip);
}

QString copyOfTestVideo(const QTemporaryDir& folder, const QString& clip, const QString& name) {
    const QString target = folder.filePath(name.isEmpty() ? clip : name);
    // The old file goes first because QFile::copy does not overwrite an existing target.
    QFile::remove(target);
    QFile::copy(testVideo(clip), target);
    return target;
}

QString writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // EXPECT rather than ASSERT, so the path is still returned when the open fails.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
}

AmountPosts::AmountPosts()
    : observation_(platform::NotificationCenter::defaultCenter().addObserver(
          LibraryViewModel::updateVideoAmountName(), nullptr, [this](const QVariantMap&) { ++count; })) {}

Grid::Grid() {
    layout.columnCount = 4;
    layout.itemHeight = 110;
    view.setCollectionViewLayout(&layout);
}

// Each scheme goes to the open slot through Qt's URL handlers; the destructor undoes this.
OpenedUrls::OpenedUrls(const QStringList& schemes) : schemes_(schemes) {
    for (const QString& scheme : schemes_)
        QDesktopServices::setUrlHandler(scheme, this, "open");
    // Web pages go through xdg-open where it is installed, past Qt's handlers.
    platform::setWebAddressHandler([this](const QUrl& url) {
        if (schemes_.contains(url.scheme()))
            open(url);
    });
}

// The web address handler is cleared first, then each scheme's handler is removed.
OpenedUrls::~OpenedUrls() {
    platform::setWebAddressHandler({});
    for (const QString& scheme : schemes_)
        QDesktopServices::unsetUrlHandler(scheme);
}

void OpenedUrls::open(const QUrl& url) {
    urls.append(url);
}

void LibraryTest::SetUp() {
    actAsMainProgram();
    resetSharedSettings();
    LocalVideoDBManager::shared().deleteAllVideos();
}

void LibraryTest::TearDown() {
    // Pending events run before the database is emptied.
    drain();
    LocalVideoDBManager::shared().deleteAllVideos();
}

}  // namespace testsupport
