/*
 * Builds the mobile-app code window once, in the constructor: a window with only a close button,
 * filled with the text background colour, with the code picture above a caption in a vertical
 * layout. showWindow brings that same window to the front again, and the destructor deletes it
 * unless it is already gone.
 */
#include "MainWindow/window/QRCodeController.h"

#include "views/Activation.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>

static void loadResources() {
    // The resources live in a static library: register them before the first use.
    Q_INIT_RESOURCE(mainwindow);
}

// The resources are registered first, since the pixmap below is read from a resource path.
QRCodeController::QRCodeController() {
    loadResources();
    // Close button only, on the text background colour.
    window_ = makeCloseOnlyWindow(QStringLiteral("qrCodeWindow"), tr("Tavvel for Mobile"));
    window_->setBackgroundRole(QPalette::Base);
    window_->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(window_);
    auto* picture = new QLabel(window_);
    picture->setObjectName(QStringLiteral("qrCodePicture"));
    picture->setPixmap(QPixmap(QStringLiteral(":/mainwindow/qrcode.png")));
    picture->setAlignment(Qt::AlignCenter);
    picture->setAccessibleName(tr("Code of the mobile app"));
    auto* caption = new QLabel(tr("Scan the code to get the mobile app."), window_);
    caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);
    layout->addWidget(caption);
}

// window_ is a QPointer, so data() is null once the window has been deleted elsewhere, and
// deleting null does nothing.
QRCodeController::~QRCodeController() {
    delete window_.data();
}

void QRCodeController::showWindow() {
    bringToFrontOverOwner(window_);
}
