// Showing a file in the file manager over this test's own session bus, and the manager's name.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QScopeGuard>
#include <optional>
#include <QTemporaryDir>
#include <QTest>

#include "platform/gui/FileManager.h"
#include "support/MainWindowTestSupport.h"

using testsupport::writeFile;

namespace {
// A file manager on the bus that notes what it was asked to show.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
};
}  // namespace

TEST(FileManager, ShowsTheFileOrOpensItsFolder) {
    const QString file = QStringLiteral("/videos/with space/Beach.mp4");
    testsupport::OpenedUrls opened({QStringLiteral("file")});

    QDBusConnection bus = QDBusConnection::sessionBus();
    // No file manager on the bus: the folder opens. A machine with a desktop's file manager
    // installed has one the bus starts on demand, which then answers instead.
    const bool startable = bus.interface()->activatableServiceNames().value().contains(
        QStringLiteral("org.freedesktop.FileManager1"));
    if (!startable) {
        platform::showInFileManager(file);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.urls.isEmpty(); }, 5000));
        EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/videos/with space"))});
    }

    FileManagerStandIn manager;
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    ASSERT_TRUE(
        bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
    platform::showInFileManager(file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 5000));
    EXPECT_EQ(manager.shown, QStringList{"file:///videos/with%20space/Beach.mp4"});
    QTest::qWait(100);
    EXPECT_EQ(opened.urls.size(), startable ? 0 : 1);
}

TEST(FileManager, NameComesFromTheDefaultFolderHandler) {
    QTemporaryDir system;
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // The next tests of this process see the system's folders and no choice of the user's again.
    auto saved = [](const char* name) {
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    };
    const auto restore = qScopeGuard(
        [config, data, dataDirs = saved("XDG_DATA_DIRS"), configDirs = saved("XDG_CONFIG_DIRS")] {
            for (const auto& [name, value] :
                 {std::pair{"XDG_DATA_DIRS", dataDirs}, std::pair{"XDG_CONFIG_DIRS", configDirs}})
                value ? qputenv(name, *value) : qunsetenv(name);
            QFile::remove(data + QStringLiteral("/applications/org.test.Folders.desktop"));
            QFile::remove(config + QStringLiteral("/mimeapps.list"));
        });
    qputenv("XDG_DATA_DIRS", system.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", system.filePath(QStringLiteral("config")).toUtf8());
    EXPECT_EQ(platform::fileManagerName(), QStringLiteral("File Manager"));

    writeFile(data + QStringLiteral("/applications/org.test.Folders.desktop"),
              "[Desktop Entry]\nType=Application\nName[de]=Ordner\nName=Folders\nExec=folders %U\n");
    writeFile(system.filePath(QStringLiteral("config/mimeapps.list")),
              "[Default Applications]\ninode/directory=missing.desktop\n");
    EXPECT_EQ(platform::fileManagerName(), QStringLiteral("File Manager"));
    // The user's own choice comes first; an entry that lists several takes the first.
    writeFile(config + QStringLiteral("/mimeapps.list"),
              "[Added Associations]\ninode/directory=other.desktop;\n[Default Applications]\n"
              "text/plain=editor.desktop\ninode/directory=org.test.Folders.desktop;other.desktop;\n");
    EXPECT_EQ(platform::fileManagerName(), QStringLiteral("Folders"));
}

#include "file_manager_test.moc"
