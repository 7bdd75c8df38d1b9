/*
 * Hands a web address to the platform opener. In the failure callback it supplies, it opens a
 * warning that shows the address as selectable plain text.
 */
#include "views/OpenLink.h"

#include "platform/gui/OpenUrl.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>

void openLink(QWidget* over, const QUrl& url) {
    // Becomes null if `over` is destroyed before the callback runs; the alert then opens with no
    // parent.
    const QPointer<QWidget> anchor(over);
    platform::openWebAddress(url, [anchor, url] {
        auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tavvel"),
                                      QObject::tr("No web browser could be opened for this address."), QMessageBox::Ok,
                                      anchor ? anchor->window() : nullptr);
        alert->setObjectName(QStringLiteral("openLinkFailedAlert"));
        alert->setTextFormat(Qt::PlainText);
        alert->setInformativeText(url.toString());
        if (auto* address = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            address->setTextFormat(Qt::PlainText);
            address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        }
        // open() returns at once; the box deletes itself when it is closed.
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->open();
    });
}
