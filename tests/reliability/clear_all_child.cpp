// clear_all_child [start | import <file>...]: the local list's confirmed "Clear All" on the shared
// folders, as the main program runs it; ends once the removal has come back. With "start", the
// main program's first work with the library folders (what killed imports and removals left) and
// no more. With "import", one import batch of the files, as the Import dialog starts it; ends once
// the batch's "UpdateVideoList" has come back over the session bus.
#include "MainWindow/locallibrary/ImportBatch.h"
#include "MainWindow/locallibrary/LocalLibraryViewModel.h"
#include "MainWindow/startup/MainParts.h"
#include "platform/AppLauncher.h"
#include "platform/Bundle.h"
#include "platform/DistributedNotificationCenter.h"
#include "service/LocalLibraryModel.h"
#include "service/WebModel.h"
#include "shared/LocalVideoDBManager.h"

#include <QGuiApplication>

int main(int argc, char** argv) {
    platform::setMainBundle(
        {QStringLiteral("1.0.0"), QStringLiteral("1"), QString::fromLatin1(platform::kMainAppIdentifier)});
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString mode = app.arguments().value(1);
    if (mode == QLatin1String("start") || mode == QLatin1String("import")) {
        WebModel web(QStringLiteral("http://127.0.0.1:9"), /*startTimers=*/false);
        LocalLibraryModel library(web, LocalVideoDBManager::shared());
        if (mode == QLatin1String("start"))
            return 0;  // once its first work has ended
        QList<QUrl> files;
        for (const QString& file : app.arguments().mid(2))
            files.append(QUrl::fromLocalFile(file));
        auto& notices = platform::DistributedNotificationCenter::defaultCenter();
        const DisposablePtr told = notices.addObserver(ImportBatch::updateVideoListNotification, nullptr,
                                                       [] { QCoreApplication::quit(); });
        ImportBatch::start(files, {}, {}, library, notices);
        return app.exec();
    }
    LocalLibraryViewModel model(MainParts::make());
    QObject::connect(&model, &LocalLibraryViewModel::removalEnded, &app, &QCoreApplication::quit);
    model.clearAllVideos(true);
    return app.exec();
}
