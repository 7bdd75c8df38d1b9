#pragma once
#include <QWidget>

class QMouseEvent;

// The keys that press a focused control: Space, Return, Enter.
bool isActivationKey(int key);

// A click as controls here count it: a left press and its release inside the control.
class ClickTracker {
public:
    void press(const QMouseEvent* event);
    // True when this release completes a click on `widget`.
    bool release(const QMouseEvent* event, const QWidget* widget);

private:
    bool pressed_ = false;
};

// A top-level window with a title and a close button only (no minimise, no maximise); Escape and
// Ctrl+W close it.
QWidget* makeCloseOnlyWindow(const QString& objectName, const QString& title);
// Escape and Ctrl+W close `window`.
void closeOnEscape(QWidget* window);
// Makes the top-level `window` a dialog of `owner`'s window, keeping its title bar buttons: the
// window manager keeps it over its owner and gives it no taskbar entry of its own. Before it is
// first shown.
void makeTransientFor(QWidget* window, QWidget* owner);
// Where a window of `size` stands centred on `over`, kept inside `available` where it fits.
QPoint centredOver(const QRect& over, const QSize& size, const QRect& available);
// Shows a window and brings it to the front, without waiting for it.
void bringToFront(QWidget* window);
// The same, centred on the window it is a dialog of (if any) at every showing.
void bringToFrontOverOwner(QWidget* window);
