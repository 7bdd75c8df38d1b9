/*
 * An image label that acts as a button. Mouse press and release feed a ClickTracker, while
 * activation keys and the screen reader's press run clickAction directly. The hover image swaps in
 * only while trackingAreas_ is positive, and showEvent and hideEvent keep that count.
 */
#include "views/ClickableImageView.h"

#include "views/Accessibility.h"

#include <QKeyEvent>
#include <QMouseEvent>

ClickableImageView::ClickableImageView(QWidget* parent) : QLabel(parent) {
    resetCursorRects();
    exposeAsButton();
}

ClickableImageView::ClickableImageView(const QRect& frame, QWidget* parent) : QLabel(parent) {
    setGeometry(frame);
    resetCursorRects();
    exposeAsButton();
}

void ClickableImageView::exposeAsButton() {
    // A button to screen readers, pressed like a click.
    setAccessibleTraits(this, {QAccessible::Button, {}, {{QAccessibleActionInterface::pressAction(), [this] {
                                                              if (clickAction)
                                                                  clickAction();
                                                          }}}});
}

void ClickableImageView::setChangeCurser(bool change) {
    changeCurser_ = change;
    resetCursorRects();
}

void ClickableImageView::resetCursorRects() {
    if (changeCurser_)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void ClickableImageView::enterEvent(QEnterEvent*) {
    if (trackingAreas_ > 0 && hoverImage)
        setPixmap(*hoverImage);
}

void ClickableImageView::leaveEvent(QEvent*) {
    if (trackingAreas_ > 0 && normalImage)
        setPixmap(*normalImage);
}

void ClickableImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Taken, so that the release comes here.
    event->accept();
    click_.press(event);
}

void ClickableImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (click_.release(event, this) && clickAction)
        clickAction();
}

void ClickableImageView::keyPressEvent(QKeyEvent* event) {
    // Without a clickAction the key goes on to QLabel and is not swallowed.
    if (clickAction && isActivationKey(event->key())) {
        clickAction();
        return;
    }
    QLabel::keyPressEvent(event);
}

void ClickableImageView::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    // The count starts at 1, so a fresh view swaps images at once. A hide sets it to 0 and the
    // next show sets it to 1 again. A show with no hide before it leaves the count unchanged.
    if (hiddenSinceShown_) {
        hiddenSinceShown_ = false;
        ++trackingAreas_;
    }
}

void ClickableImageView::hideEvent(QHideEvent* event) {
    QLabel::hideEvent(event);
    hiddenSinceShown_ = true;
    trackingAreas_ = 0;
}
