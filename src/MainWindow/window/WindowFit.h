#pragma once
#include <QRect>
#include <QSize>

// Window sizes that fit the screen: pure geometry, so it is tested without windows.
namespace windowfit {
// The main window's size at its first showing and its smallest size, on a screen with room.
inline constexpr QSize kFirstSize{1120, 680};
inline constexpr QSize kMinimumSize{960, 600};

// `wanted` cut to what `available` (a screen's available area) holds once the window manager's
// frame (`frame`: its width and height added to the window's) is around it.
QSize fitted(const QSize& wanted, const QRect& available, const QSize& frame);
// A window whose frame is `frame` moved, and cut where it is larger, so its frame lies inside
// `available`; `frame` itself when it does already.
QRect broughtInside(const QRect& frame, const QRect& available);
}  // namespace windowfit
