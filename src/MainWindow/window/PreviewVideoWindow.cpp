#include "MainWindow/window/PreviewVideoWindow.h"

#include "playback/MpvPlayer.h"
#include "playback/VideoRenderer.h"
#include "views/PlayerView.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QShortcut>

PreviewVideoWindow::PreviewVideoWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("previewWindow"));
    setWindowTitle(tr("Preview"));
    setAccessibleName(tr("Preview"));
    QPalette dark = palette();
    dark.setColor(QPalette::Window, palette().color(QPalette::WindowText));
    dark.setColor(QPalette::WindowText, palette().color(QPalette::Window));
    setPalette(dark);
    setAutoFillBackground(true);
    setFixedSize(kWidth, kHeight);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("previewStatus"));
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    status_->setMargin(24);
    // mpv's words and the address are shown as they are, never as markup.
    status_->setTextFormat(Qt::PlainText);
    status_->hide();

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    center();
}

PreviewVideoWindow::~PreviewVideoWindow() {
    dropPlayer();
}

QPoint PreviewVideoWindow::centeredOrigin(const QRect& available, const QSize& size) {
    // The area's own origin counts: a panel at the top or a second monitor moves the area.
    return available.topLeft() +
           QPoint((available.width() - size.width()) / 2, (available.height() - size.height()) / 2);
}

void PreviewVideoWindow::center() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (!isCenter_ || screens.isEmpty())
        return;
    move(centeredOrigin(screens.first()->availableGeometry(), frameGeometry().size()));
}

void PreviewVideoWindow::showPreview(const QUrl& url, const QString& title) {
    dropPlayer();
    const QString name = title.trimmed().isEmpty() ? QFileInfo(url.path()).fileName() : title.trimmed();
    setWindowTitle(name.isEmpty() ? tr("Preview") : name);
    setAccessibleName(windowTitle());
    showStatus(tr("Loading the video…"));

    // The software renderer: an 800 x 450 picture is cheap to draw, and the main program loads
    // no OpenGL driver for it.
    player_ = std::make_unique<MpvPlayer>(makeSoftwareRenderer());
    view_ = new PlayerView(rect(), this);
    view_->setObjectName(QStringLiteral("previewVideo"));
    view_->setAccessibleName(windowTitle());
    view_->setPlayer(player_->renderer());
    view_->show();
    status_->raise();
    MpvPlayer* player = player_.get();
    connect(player, &MediaPlayer::itemStarted, this, [this, player] {
        if (player == player_.get())
            status_->hide();
    });
    connect(player, &MediaPlayer::itemFailed, this, [this, player] {
        if (player != player_.get())
            return;
        delete view_.data();
        showStatus(tr("The video cannot be played: %1").arg(player->failureReason()));
        // Dropped once its signal has returned: the player is inside its own event handling.
        QMetaObject::invokeMethod(
            this,
            [this, player] {
                if (player == player_.get())
                    player_.reset();
            },
            Qt::QueuedConnection);
    });
    player_->play();
    player_->replaceItem(url);
}

void PreviewVideoWindow::showStatus(const QString& text) {
    status_->setText(text);
    status_->setGeometry(rect());
    status_->show();
    status_->raise();
}

void PreviewVideoWindow::dropPlayer() {
    // The view goes before the renderer it draws; the player stops its sound as it is destroyed.
    delete view_.data();
    if (player_)
        player_->disconnect(this);
    player_.reset();
}

void PreviewVideoWindow::closeEvent(QCloseEvent* event) {
    dropPlayer();
    status_->hide();
    event->accept();
}

void PreviewVideoWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (view_)
        view_->setGeometry(rect());
    status_->setGeometry(rect());
}
