/*
 * Small helpers shared by the custom controls and tool windows: which keys activate a control,
 * what counts as a click, close-only windows that Escape closes, and placing a window over the one
 * it belongs to. bringToFrontOverOwner sizes the window, centres it on its owner with centredOver,
 * clamped to the owner's screen, then shows it with bringToFront.
 */
#include "views/Activation.h"

#include "views/Accessibility.h"

#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>

bool isActivationKey(int key) {
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

void ClickTracker::press(const QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
}

bool ClickTracker::release(const QMouseEvent* event, const QWidget* widget) {
    // A release counts only after a recorded left press and only inside the widget's rect; the
    // flag is cleared either way, so a second release with no press between is not a click.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       widget->rect().contains(event->position().toPoint());
    pressed_ = false;
    return click;
}

QWidget* makeCloseOnlyWindow(const QString& objectName, const QString& title) {
    auto* window = new QWidget(nullptr,
                               Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // A dialog to screen readers, not a bare pane (set before anything asks for it).
    setAccessibleTraits(window, {QAccessible::Dialog, {}, {}});
    window->setObjectName(objectName);
    window->setWindowTitle(title);
    closeOnEscape(window);
    return window;
}

void closeOnEscape(QWidget* window) {
    // Both shortcuts are children of the window, so they are deleted with it and fire only while
    // it is active.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        auto* shortcut = new QShortcut(keys, window);
        QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }
}

void makeTransientFor(QWidget* window, QWidget* owner) {
    if (!owner)
        return;
    // Keeps every hint but the window type, which becomes Qt::Dialog.
    const Qt::WindowFlags hints = window->windowFlags() & ~Qt::WindowType_Mask;
    window->setParent(owner->window(), Qt::Dialog | hints);
}

QPoint centredOver(const QRect& over, const QSize& size, const QRect& available) {
    QPoint origin = over.center() - QPoint(size.width() / 2, size.height() / 2);
    if (available.isEmpty())
        return origin;
    // When the window is wider than the area, qMax wins and the left edges line up. E.g. centre x
    // 1800, width 400, area 0 to 1919: origin 1600 becomes min(1600, 1520) = 1520.
    origin.setX(qMax(available.left(), qMin(origin.x(), available.right() + 1 - size.width())));
    origin.setY(qMax(available.top(), qMin(origin.y(), available.bottom() + 1 - size.height())));
    return origin;
}

void bringToFront(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

void bringToFrontOverOwner(QWidget* window) {
    if (QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        // Laid out first, so the size is the one it shows at.
        if (!window->isVisible() && !window->testAttribute(Qt::WA_Resized))
            window->adjustSize();
        QScreen* screen = owner->screen();
        const QRect frame = window->frameGeometry();
        const QSize size = frame.size().expandedTo(window->size());
        window->move(centredOver(owner->frameGeometry(), size, screen ? screen->availableGeometry() : QRect()) +
                     (window->pos() - frame.topLeft()));
    }
    bringToFront(window);
}
