/*
 * An on/off switch drawn from two images. Clicks, activation keys and the reader's Toggle action
 * all go through clickGestureRecognizerAction. That method flips the state with setIsOpen and then
 * passes the new value to the closure. setIsOpen swaps the image and tells screen readers that
 * checked changed.
 */
#include "views/SwitchButton.h"

#include "views/Accessibility.h"
#include "views/Assets.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {
const QString kOnImage = QStringLiteral("leftPanel_videoDesktop_checkBox_checked_normal");
const QString kOffImage = QStringLiteral("leftPanel_videoDesktop_checkBox_unchecked_normal");
}  // namespace

std::optional<SwitchButtonState> switchButtonStateFromRaw(int raw) {
    // Any value outside open_normal to disable, inclusive, gives no state.
    if (raw < int(SwitchButtonState::open_normal) || raw > int(SwitchButtonState::disable))
        return std::nullopt;
    return SwitchButtonState(raw);
}

SwitchButton::SwitchButton(const QRect& frame, std::function<void(bool)> clickClosure, QWidget* parent)
    : QLabel(parent), clickClosure_(std::move(clickClosure)) {
    // A toggle to screen readers: its state is "checked", its action "Toggle".
    setAccessibleTraits(this,
                        {QAccessible::CheckBox,
                         [this](QAccessible::State& s) {
                             // Read at each query, so the reader sees isOpen_ as it stands at that
                             // moment.
                             s.checkable = true;
                             s.checked = isOpen_;
                         },
                         {{QAccessibleActionInterface::toggleAction(), [this] { clickGestureRecognizerAction(); }}}});
    setGeometry(frame);
    setPixmap(assetImage(kOffImage));
    setScaledContents(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void SwitchButton::setIsOpen(bool open) {
    isOpen_ = open;
    state_ = open ? SwitchButtonState::open_normal : SwitchButtonState::close_normal;
    setPixmap(assetImage(open ? kOnImage : kOffImage));
    QAccessible::State changed;
    // Only the checked flag is marked, meaning "checked changed"; it is sent on every call, even
    // when the value stays the same.
    changed.checked = true;
    announceAccessibleState(this, changed);
}

void SwitchButton::clickGestureRecognizerAction() {
    setIsOpen(!isOpen_);
    if (clickClosure_)
        clickClosure_(isOpen_);
}

void SwitchButton::mousePressEvent(QMouseEvent* event) {
    // Taken, so that a click on the switch never reaches the view behind it.
    event->accept();
    // Any button is taken here, but only a left press and release inside the switch toggle it.
    click_.press(event);
}

void SwitchButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (click_.release(event, this))
        clickGestureRecognizerAction();
}

void SwitchButton::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event->key())) {
        clickGestureRecognizerAction();
        return;
    }
    QLabel::keyPressEvent(event);
}
