#pragma once
#include <QAccessible>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QWidget;

// How a control drawn from pictures or plain widgets shows itself to screen readers: its real
// role, the states it adds to a widget's own (checked, selected, expanded...) and the actions a
// reader can run on it. Set once, right after the control is made: setting its accessible name or
// title already makes Qt's own interface while a screen reader listens.
struct AccessibleTraits {
    QAccessible::Role role = QAccessible::Client;
    std::function<void(QAccessible::State&)> state;
    std::vector<std::pair<QString, std::function<void()>>> actions;
};
void setAccessibleTraits(QWidget* widget, AccessibleTraits traits);

// Tells screen readers that the states in `changed` (checked, selected, expanded...) of
// `widget` have new values.
void announceAccessibleState(QWidget* widget, QAccessible::State changed);

// The next (or previous) control of a window for Tab: the regions' controls in region order,
// each region's in the window's focus chain order, then every other control of the window; a
// control takes part when it is shown, enabled and takes the focus by Tab. Wraps around.
QWidget* nextInRegions(QWidget* window, QWidget* current, const std::vector<QWidget*>& regions, bool forward);
// The order that walk follows, for a look at the whole road.
std::vector<QWidget*> tabRoad(QWidget* window, const std::vector<QWidget*>& regions);
