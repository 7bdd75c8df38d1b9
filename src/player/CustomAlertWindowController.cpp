/*
 * Builds a small alert dialog on demand. window() creates it on the first call and returns the
 * same dialog after that. Callers call window() before setting text on its title and info labels,
 * then showWindow brings it to the front. OK only closes the dialog, so the next window() reuses
 * it.
 */
#include "player/CustomAlertWindowController.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CustomAlertWindowController::CustomAlertWindowController() = default;

CustomAlertWindowController::~CustomAlertWindowController() {
    // The dialog has no parent, so nothing else deletes it. deleteLater lets its pending events
    // finish first.
    if (window_)
        window_->deleteLater();
}

QDialog* CustomAlertWindowController::window() {
    if (!window_) {
        // Only the close button: no minimise, no maximise, no full screen.
        window_ = new QDialog(nullptr,
                              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        window_->setMinimumWidth(320);
        // The product's name, not the program's: the user knows no "TavvelHelper".
        window_->setWindowTitle(QStringLiteral("Tavvel"));

        titleLabel_ = new QLabel(window_);
        QFont titleFont = titleLabel_->font();
        titleFont.setBold(true);
        titleFont.setPixelSize(15);
        titleLabel_->setFont(titleFont);
        titleLabel_->setAlignment(Qt::AlignCenter);

        infoLabel_ = new QLabel(window_);
        infoLabel_->setAlignment(Qt::AlignCenter);
        infoLabel_->setWordWrap(true);

        okButton_ = new QPushButton(tr("OK"), window_);
        // As the default button, OK is triggered by the Enter key.
        okButton_->setDefault(true);
        connect(okButton_, &QPushButton::clicked, this, &CustomAlertWindowController::ok);

        auto* layout = new QVBoxLayout(window_);
        layout->setContentsMargins(24, 20, 24, 16);
        layout->setSpacing(10);
        layout->addWidget(titleLabel_);
        layout->addWidget(infoLabel_);
        auto* row = new QHBoxLayout;
        // The stretch pushes the button to the right end of its row.
        row->addStretch();
        row->addWidget(okButton_);
        layout->addLayout(row);
    }
    return window_;
}

void CustomAlertWindowController::showWindow() {
    QDialog* w = window();
    w->show();
    w->raise();
    w->activateWindow();
}

void CustomAlertWindowController::ok() {
    // Closing only hides the dialog, because no delete-on-close attribute is set.
    if (window_)
        window_->close();
}
