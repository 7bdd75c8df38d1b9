/*
 * A focusable tab header that paints an accent bar while highlighted and a focus frame while it
 * has the focus. setHighlight stores the flag and repaints. Only when the value changed does it
 * tell screen readers that selected changed. The reader's state and press action read highlight
 * and activate as they stand at each query.
 */
#include "views/TabTitleView.h"

#include "views/Accessibility.h"
#include "views/Activation.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

TabTitleView::TabTitleView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleTraits(this, {QAccessible::PageTab,
                               [this](QAccessible::State& s) {
                                   s.selectable = true;
                                   s.selected = highlight;
                               },
                               {{QAccessibleActionInterface::pressAction(), [this] {
                                     if (activate)
                                         activate();
                                 }}}});
}

QColor TabTitleView::accentColor() const {
    return palette().color(QPalette::Active, QPalette::Highlight);
}

void TabTitleView::setHighlight(bool on) {
    const bool changed = highlight != on;
    highlight = on;
    update(rect());
    if (changed) {
        QAccessible::State state;
        state.selected = true;
        announceAccessibleState(this, state);
    }
}

void TabTitleView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    if (highlight) {
        // A bar 3 pixels high along the bottom edge: at a height of 30 it covers y 27 to 30.
        painter.fillRect(QRectF(0, height() - 3.0, width(), 3.0), accentColor());
    } else {
        // Leaves what lies beneath visible.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.fillRect(event->rect(), Qt::transparent);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // Inset 1 pixel on each side and 4 at the bottom, so the frame stays clear of the 3-pixel
        // bar.
        option.rect = rect().adjusted(1, 1, -1, -4);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void TabTitleView::keyPressEvent(QKeyEvent* event) {
    // Without activate, the key goes on to QWidget.
    if (activate && isActivationKey(event->key())) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TabTitleView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Repaints to add or drop the focus frame.
    update();
}

void TabTitleView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}
