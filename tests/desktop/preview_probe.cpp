// The main window's preview window on its own, for the desktop checks: plays ADDRESS under TITLE
// and prints what the window says, a line each time it changes ("loading: ...", "failed: ...",
// "playing" once the first frame is out), until killed.
//   preview_probe ADDRESS TITLE
#include "MainWindow/window/PreviewVideoWindow.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: preview_probe ADDRESS TITLE\n");
        return 2;
    }
    PreviewVideoWindow window;
    window.showPreview(QUrl(QString::fromLocal8Bit(argv[1])), QString::fromLocal8Bit(argv[2]));
    window.show();
    QString said;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QLabel* status = window.statusLabel();
        const QString now = status->isVisible() ? status->text() : QStringLiteral("playing");
        if (now == said)
            return;
        said = now;
        std::printf("%s\n", qPrintable(now));
        std::fflush(stdout);
    });
    poll.start(50);
    return app.exec();
}
