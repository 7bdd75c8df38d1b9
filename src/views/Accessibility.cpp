/*
 * Gives widgets a screen-reader role, extra states and actions, and orders Tab across regions of a
 * window. setAccessibleTraits parks the traits in a named child object and registers a
 * TraitsAccessible, which looks that child up again on every query, so the traits go with the
 * widget. tabRoad lists the window's Tab-reachable controls regrouped by region, and nextInRegions
 * steps along that list with wraparound.
 */
#include "views/Accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {
// Rides along as a child of the widget it describes, so it goes with it.
class TraitsHolder : public QObject {
public:
    TraitsHolder(QWidget* widget, AccessibleTraits traits) : QObject(widget), traits(std::move(traits)) {
        setObjectName(QStringLiteral("accessibleTraits"));
    }
    AccessibleTraits traits;
};

// Only direct children are searched, so a holder on a child widget never answers for its parent; a
// null object or no holder gives null.
const AccessibleTraits* traitsOf(const QObject* object) {
    const auto* holder = object ? object->findChild<TraitsHolder*>(QStringLiteral("accessibleTraits"),
                                                                   Qt::FindDirectChildrenOnly)
                                : nullptr;
    return holder ? &holder->traits : nullptr;
}

class TraitsAccessible : public QAccessibleWidget {
public:
    TraitsAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (const AccessibleTraits* traits = traitsOf(object()); traits && traits->state)
            traits->state(s);
        return s;
    }
    QStringList actionNames() const override {
        QStringList names;
        if (const AccessibleTraits* traits = traitsOf(object()))
            for (const auto& action : traits->actions)
                names.append(action.first);
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (const AccessibleTraits* traits = traitsOf(object()))
            for (const auto& action : traits->actions)
                if (action.first == name && widget()->isEnabled()) {
                    action.second();
                    return;
                }
        QAccessibleWidget::doAction(name);
    }
};

// A control counts when its focus policy has the Tab bit (StrongFocus has it), it is enabled and
// visible within the window, and it has no focus proxy.
bool takesTab(QWidget* widget, QWidget* window) {
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isEnabled() &&
           widget->isVisibleTo(window) && !widget->focusProxy();
}
}  // namespace

void setAccessibleTraits(QWidget* widget, AccessibleTraits traits) {
    // Read before traits is moved into the holder.
    const QAccessible::Role role = traits.role;
    new TraitsHolder(widget, std::move(traits));
    // Registered at once: Qt's own interface for a Qt class (a tool button, say) would
    // otherwise be made first. The cache drops it with the widget.
    QAccessible::registerAccessibleInterface(new TraitsAccessible(widget, role));
}

void announceAccessibleState(QWidget* widget, QAccessible::State changed) {
    if (!QAccessible::isActive())
        return;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

std::vector<QWidget*> tabRoad(QWidget* window, const std::vector<QWidget*>& regions) {
    std::vector<QWidget*> chain;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (w->window() == window && takesTab(w, window))
            chain.push_back(w);
    std::vector<QWidget*> road;
    std::vector<bool> placed(chain.size(), false);
    // Each region in turn claims its unplaced chain members in chain order: regions {A, B} and
    // chain [b1, a1, x, a2], with a1 and a2 in A and b1 in B, give [a1, a2, b1, x].
    for (QWidget* region : regions) {
        if (!region)
            continue;
        for (size_t i = 0; i < chain.size(); ++i)
            if (!placed[i] && (chain[i] == region || region->isAncestorOf(chain[i]))) {
                placed[i] = true;
                road.push_back(chain[i]);
            }
    }
    for (size_t i = 0; i < chain.size(); ++i)
        if (!placed[i])
            road.push_back(chain[i]);
    return road;
}

QWidget* nextInRegions(QWidget* window, QWidget* current, const std::vector<QWidget*>& regions, bool forward) {
    const std::vector<QWidget*> road = tabRoad(window, regions);
    if (road.empty())
        return nullptr;
    // Follows focus proxies to the end, since the road holds no widget that has one.
    while (current && current->focusProxy())
        current = current->focusProxy();
    const auto at = std::find(road.begin(), road.end(), current);
    // A control off the road (null, or not Tab-reachable) leads to the first control going forward
    // and the last going back.
    if (at == road.end())
        return forward ? road.front() : road.back();
    const auto index = static_cast<size_t>(at - road.begin());
    // With 4 controls, forward from index 3 gives 0, and back from 0 gives (0 + 4 - 1) % 4 = 3.
    return road[forward ? (index + 1) % road.size() : (index + road.size() - 1) % road.size()];
}
