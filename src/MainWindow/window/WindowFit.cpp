/*
 * Pure geometry that keeps windows on their screen: fitted shrinks a wanted size to the room left
 * once the frame is added, and broughtInside shrinks and shifts a frame rectangle into the
 * available area.
 */
#include "MainWindow/window/WindowFit.h"

#include <QtGlobal>

namespace windowfit {
QSize fitted(const QSize& wanted, const QRect& available, const QSize& frame) {
    if (available.isEmpty())
        return wanted;
    // Room is at least 1 in each direction, so a frame larger than the area still gives a positive
    // size.
    const QSize room(qMax(1, available.width() - frame.width()), qMax(1, available.height() - frame.height()));
    return wanted.boundedTo(room);
}

QRect broughtInside(const QRect& frame, const QRect& available) {
    if (available.isEmpty() || available.contains(frame))
        return frame;
    QRect inside(frame.topLeft(), frame.size().boundedTo(available.size()));
    inside.moveLeft(qBound(available.left(), inside.left(), available.right() + 1 - inside.width()));
    inside.moveTop(qBound(available.top(), inside.top(), available.bottom() + 1 - inside.height()));
    return inside;
}
}  // namespace windowfit
