/*
 * Talks to the X server through xcb for the program's desktop-level windows: it sets EWMH window
 * types and states, restacks windows within the desktop layer, lets input pass through, checks
 * whether an opaque desktop window covers a screen, and copies the pixels around a window. Each
 * function first asks Qt for the X connection and does nothing, or returns false or an empty
 * value, when there is none. Atoms are interned in batches, requests for the window manager go to
 * the root window as client messages, and X11CurrentDesktopWatcher turns root-window property
 * changes into Qt signals.
 */
#include "platform/gui/X11Desktop.h"

#include <QGuiApplication>
#include <QImage>
#include <QtEndian>
#include <QRect>
#include <QScreen>
#include <QWindow>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <vector>
#include <unistd.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace platform {
namespace {
// Null without a QGuiApplication or when Qt is not on its xcb platform, which is how every
// function here tells X11 apart.
xcb_connection_t* connection() {
    if (!qGuiApp)
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Every request goes out before the first reply is read: one round trip for all the names.
template <size_t N>
std::array<xcb_atom_t, N> atoms(xcb_connection_t* c, const char* const (&names)[N]) {
    std::array<xcb_intern_atom_cookie_t, N> cookies;
    for (size_t i = 0; i < N; ++i)
        cookies[i] = xcb_intern_atom(c, 0, quint16(qstrlen(names[i])), names[i]);
    std::array<xcb_atom_t, N> result;
    for (size_t i = 0; i < N; ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookies[i], nullptr);
        // A failed reply gives XCB_ATOM_NONE at that place, so callers get a missing atom rather
        // than a shorter array.
        result[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
    }
    return result;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    return atoms(c, {name})[0];
}
}  // namespace

bool isX11() {
    return connection() != nullptr;
}

namespace {
// Reads up to 4096 32-bit values of a property; a missing property or a failed reply gives an
// empty list. It serves for atom and window lists alike, since both are 32-bit.
std::vector<xcb_atom_t> atomList(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    std::vector<xcb_atom_t> result;
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr)) {
        const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply));
        // The value length is in bytes here, so dividing by 4 gives the number of 32-bit items.
        result.assign(values, values + xcb_get_property_value_length(reply) / 4);
        std::free(reply);
    }
    return result;
}

// The X windows of this program's windows.
std::vector<xcb_window_t> ownWindows() {
    std::vector<xcb_window_t> own;
    // winId() would create a native window for a window that has none, so only windows that
    // already have a handle are listed.
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->handle())
            own.push_back(xcb_window_t(window->winId()));
    return own;
}

// The X screen number the connection speaks for (":0.1" is screen 1).
int screenNumber() {
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    // Searching from the last colon keeps a dotted host name from counting: ":0.1" gives 1, while
    // "a.b:0" finds no dot after the colon and gives 0.
    const qsizetype dot = display.indexOf('.', colon < 0 ? 0 : colon);
    return dot < 0 ? 0 : display.mid(dot + 1).toInt();
}

bool compositingManagerRuns(xcb_connection_t* c) {
    // A compositing manager owns the selection _NET_WM_CM_Sn for the screen n it manages; any
    // owner other than none means one runs.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber());
    const xcb_atom_t selection = atom(c, name.constData());
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection),
                                                                           nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

// On all desktops, with `states` (an atom list of _NET_WM_STATE); before the first map, where the
// window manager reads them.
void setStates(xcb_connection_t* c, xcb_window_t id, const std::vector<xcb_atom_t>& states) {
    // The desktop value of all ones is the EWMH value for every desktop; the state list replaces
    // what was set before, so callers pass every state at once.
    const auto a = atoms(c, {"_NET_WM_DESKTOP", "_NET_WM_STATE"});
    const quint32 allDesktops = 0xFFFFFFFFu;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, a[0], XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, a[1], XCB_ATOM_ATOM, 32, quint32(states.size()), states.data());
    xcb_flush(c);
}
}  // namespace

namespace {
// An EWMH request about `window`, sent to the root window for the window manager.
void sendToWindowManager(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                         std::array<quint32, 5> data) {
    // A 32-bit client message names the window but is sent to the root with the substructure
    // masks, so that the window manager receives it instead of the window.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// A window manager says it runs through _NET_SUPPORTING_WM_CHECK on the root window, naming a
// window of its own that exists.
xcb_window_t windowManagerWindow(xcb_connection_t* c, xcb_window_t root, xcb_atom_t check) {
    // One WINDOW value is read from the check property, and then that window's attributes are
    // asked for; the request fails for a window that no longer exists, so a property left behind
    // by a window manager that has gone counts as none.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t wm = XCB_WINDOW_NONE;
    if (reply && xcb_get_property_value_length(reply) >= 4)
        wm = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    if (wm == XCB_WINDOW_NONE)
        return XCB_WINDOW_NONE;
    xcb_get_window_attributes_reply_t* attrs = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, wm),
                                                                               nullptr);
    std::free(attrs);
    return attrs ? wm : xcb_window_t(XCB_WINDOW_NONE);
}

bool windowManagerRuns(xcb_connection_t* c, xcb_window_t root, xcb_atom_t check) {
    return windowManagerWindow(c, root, check) != XCB_WINDOW_NONE;
}

// The running window manager's _NET_WM_NAME, empty when none says.
QByteArray windowManagerName(xcb_connection_t* c) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return {};
    const auto a = atoms(c, {"_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME", "UTF8_STRING"});
    const xcb_window_t wm = windowManagerWindow(c, screen->root, a[0]);
    if (wm == XCB_WINDOW_NONE)
        return {};
    QByteArray name;
    // Up to 64 units of UTF8_STRING are read; a window manager that sets no name gives an empty
    // result.
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, wm, a[1], a[2], 0, 64),
                                                                 nullptr)) {
        name = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                          xcb_get_property_value_length(reply));
        std::free(reply);
    }
    return name;
}
}  // namespace

// Types the window as a desktop and gives it the sticky, skip-taskbar and skip-pager states; the
// type property is replaced, not appended to.
bool setDesktopWindowType(QWidget* window) {
    xcb_connection_t* c = connection();
    if (!c || !window)
        return false;
    const xcb_window_t id = xcb_window_t(window->winId());
    const auto a = atoms(c, {"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_STATE_STICKY",
                             "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, a[0], XCB_ATOM_ATOM, 32, 1, &a[1]);
    setStates(c, id, {a[2], a[3], a[4]});
    return true;
}

// Keeps a normal-typed window below the others on every desktop and out of the task bar, pager and
// switcher; some window managers, told apart by _NET_WM_NAME, also get another window type.
bool setBelowWindowState(QWidget* window) {
    xcb_connection_t* c = connection();
    if (!c || !window)
        return false;
    // KWin lists every window without the desktop type in Alt-Tab unless told otherwise.
    const auto a = atoms(c, {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                             "_NET_WM_STATE_SKIP_PAGER", "_KDE_NET_WM_STATE_SKIP_SWITCHER"});
    const xcb_window_t id = xcb_window_t(window->winId());
    // openbox's "Show desktop" unmaps every window but desktops, docks (which it raises over
    // normal windows) and splash windows; xfwm4 and KWin leave a window out of the task bar
    // alone, and KWin would centre a splash window in the work area.
    std::vector<xcb_atom_t> states{a[0], a[1], a[2], a[3], a[4]};
    const QByteArray manager = windowManagerName(c);
    // Matched as part of the name, while the next test needs the exact name.
    if (manager.contains("Marco")) {
        // marco's "Show desktop" hides every window but desktop and dock windows, and keeps a dock
        // window in the "below" state in the layer of the other windows kept below.
        const auto type = atoms(c, {"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK"});
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, type[0], XCB_ATOM_ATOM, 32, 1, &type[1]);
    }
    if (manager == "Openbox") {
        const auto type = atoms(c, {"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_SPLASH", "_NET_WM_STATE_MAXIMIZED_HORZ",
                                    "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WORKAREA"});
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, type[0], XCB_ATOM_ATOM, 32, 1, &type[1]);
        // openbox lifts an undecorated window that exactly fills a monitor into its fullscreen
        // layer, over every application, while the focus is on another monitor; a maximized one
        // it leaves alone. Maximized only along an axis no panel's strip shortens (the work area
        // spans the whole screen that way), or the window would be fitted into the work area.
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        // _NET_WORKAREA holds x, y, width and height for each desktop; only the first four values
        // are used.
        const std::vector<xcb_atom_t> area = atomList(c, screen->root, type[4], XCB_ATOM_CARDINAL);
        // On a 1920 x 1080 screen with a bottom panel the work area is 0, 0, 1920, 1040 and spans
        // the full width, so only the horizontal state is added; with a left panel (48, 0, 1872,
        // 1080) only the vertical one is added. A missing work area also takes the horizontal one.
        if (area.size() < 4 || (area[0] == 0 && area[2] == screen->width_in_pixels))
            states.push_back(type[2]);
        else if (area[1] == 0 && area[3] == screen->height_in_pixels)
            states.push_back(type[3]);
    }
    setStates(c, id, states);
    return true;
}

// Moves the window to native pixels through X directly. Its position relative to the root is asked
// first, so a window already in place gets no configure request.
void moveTo(QWidget* window, const QRect& screenPixels) {
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, id, screen->root, 0, 0), nullptr);
    const bool there = origin && origin->dst_x == screenPixels.x() && origin->dst_y == screenPixels.y();
    std::free(origin);
    if (there)
        return;
    // X takes the values in the order of the mask bits: x, then y.
    const quint32 values[] = {quint32(screenPixels.x()), quint32(screenPixels.y())};
    xcb_configure_window(c, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(c);
}

// Acts only under the window manager whose name is tested, and only for a shown window: while the
// desktop is being shown the window asks to go above, otherwise back below, so it follows that
// mode.
void followShowingDesktop(QWidget* window) {
    xcb_connection_t* c = connection();
    if (!c || !window || !window->isVisible() || windowManagerName(c) != "KWin")
        return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return;
    const auto a = atoms(c, {"_NET_SHOWING_DESKTOP", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_BELOW"});
    const std::vector<xcb_atom_t> showing = atomList(c, screen->root, a[0], XCB_ATOM_CARDINAL);
    // _NET_SHOWING_DESKTOP is a single CARDINAL; when it is missing, the desktop counts as not
    // being shown.
    const bool above = !showing.empty() && showing.front() != 0;
    // A mapped window's states change through the window manager (EWMH _NET_WM_STATE requests);
    // the state to leave goes first, since KWin drops either when the other is set.
    const auto request = [&](bool add, xcb_atom_t state) {
        // Source 1: a normal application.
        sendToWindowManager(c, screen->root, xcb_window_t(window->winId()), a[1], {add ? 1u : 0u, state, 0, 1, 0});
    };
    request(false, above ? a[3] : a[2]);
    request(true, above ? a[2] : a[3]);
    xcb_flush(c);
}

// Sets the window's input shape to an empty list of rectangles, so pointer input goes to whatever
// lies below while the window still draws.
bool passInputThrough(QWidget* window) {
    xcb_connection_t* c = connection();
    if (!c || !window)
        return false;
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         xcb_window_t(window->winId()), 0, 0, 0, nullptr);
    xcb_flush(c);
    return true;
}

// Scales around the screen's own origin: on a screen at logical 1920,0 with ratio 2, logical
// 2020,100 of size 100 x 50 becomes 2120,200 of size 200 x 100. A null screen returns the
// rectangle unchanged.
QRect nativePixels(const QRect& logical, const QScreen* screen) {
    if (!screen)
        return logical;
    const qreal ratio = screen->devicePixelRatio();
    const QPointF origin = screen->geometry().topLeft();
    return QRectF(origin + (QPointF(logical.topLeft()) - origin) * ratio, QSizeF(logical.size()) * ratio).toRect();
}

namespace {
// plasmashell draws wallpaper, icons and widgets opaque into one 32-bit window.
bool paintsOpaqueIn32Bits(xcb_connection_t* c, xcb_window_t window) {
    // WM_CLASS holds two NUL-terminated strings; splitting at NUL and matching either one exactly
    // marks that class as opaque even at depth 32.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
    bool plasma = false;
    if (reply) {
        // Instance and class name, each ending in a NUL.
        const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        plasma = value.split('\0').contains("plasmashell");
        std::free(reply);
    }
    return plasma;
}
}  // namespace

// True when another program's desktop-typed client wholly covers the native-pixel rectangle and
// shows no transparency there: a depth other than 32 has no alpha, and a 32-bit one counts as
// opaque when its class matches or when no compositing manager runs to blend it.
bool opaqueDesktopCovers(const QRect& screenPixels) {
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return false;
    const xcb_window_t root = screen->root;
    const auto a = atoms(c, {"_NET_CLIENT_LIST", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DESKTOP"});
    const std::vector<xcb_window_t> own = ownWindows();
    // Asked at most once per call, and only when a covering 32-bit desktop window needs the
    // answer.
    std::optional<bool> composited;
    for (const xcb_window_t client : atomList(c, root, a[0], XCB_ATOM_WINDOW)) {
        if (std::find(own.begin(), own.end(), client) != own.end())
            continue;
        const std::vector<xcb_atom_t> types = atomList(c, client, a[1], XCB_ATOM_ATOM);
        if (std::find(types.begin(), types.end(), a[2]) == types.end())
            continue;
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, client), nullptr);
        xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, client, root, 0, 0), nullptr);
        bool covers = false, deep = false;
        if (geometry && origin) {
            const QRect rect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
            // It covers when the intersection is the whole target, so the target lies inside the
            // window's rectangle in root coordinates.
            covers = rect.intersected(screenPixels) == screenPixels;
            deep = geometry->depth == 32;
        }
        std::free(geometry);
        std::free(origin);
        if (!covers)
            continue;
        if (!deep || paintsOpaqueIn32Bits(c, client))
            return true;
        if (!composited)
            composited = compositingManagerRuns(c);
        if (!*composited)
            return true;
    }
    return false;
}

// Without a window manager the window is restacked to the bottom directly; when one runs, the
// change is asked of it as a _NET_RESTACK_WINDOW request.
void lowerWithinDesktopLayer(QWidget* window) {
    xcb_connection_t* c = connection();
    xcb_screen_t* screen = c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data : nullptr;
    if (!screen || !window)
        return;
    const auto a = atoms(c, {"_NET_SUPPORTING_WM_CHECK", "_NET_RESTACK_WINDOW"});
    const xcb_window_t id = xcb_window_t(window->winId());
    if (!windowManagerRuns(c, screen->root, a[0])) {
        const quint32 below = XCB_STACK_MODE_BELOW;
        xcb_configure_window(c, id, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    } else {
        // Source 2: a pager, which speaks for the user; no sibling: the bottom of the layer.
        sendToWindowManager(c, screen->root, id, a[1], {2, XCB_WINDOW_NONE, XCB_STACK_MODE_BELOW, 0, 0});
    }
    xcb_flush(c);
}

// Walks the stacking list from the bottom up to this window. At the first other program's
// desktop-typed window found below it, it asks the window manager to stack this window below that
// one; false when the window is not listed or nothing like that lies below.
bool keepBelowOtherDesktopWindows(QWidget* window) {
    xcb_connection_t* c = connection();
    xcb_screen_t* screen = c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data : nullptr;
    if (!screen || !window || !window->isVisible())
        return false;
    const auto a = atoms(
        c, {"_NET_CLIENT_LIST_STACKING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_RESTACK_WINDOW"});
    const xcb_window_t id = xcb_window_t(window->winId());
    // Bottom first: only the windows below this one matter.
    const std::vector<xcb_window_t> stacking = atomList(c, screen->root, a[0], XCB_ATOM_WINDOW);
    const auto self = std::find(stacking.begin(), stacking.end(), id);
    // A window missing from the stacking list has nothing to be placed against, so false.
    if (self == stacking.end())
        return false;
    const std::vector<xcb_window_t> own = ownWindows();
    for (auto w = stacking.begin(); w != self; ++w) {
        if (std::find(own.begin(), own.end(), *w) != own.end())
            continue;
        const std::vector<xcb_atom_t> types = atomList(c, *w, a[1], XCB_ATOM_ATOM);
        if (std::find(types.begin(), types.end(), a[2]) == types.end())
            continue;
        // mutter takes no sibling and lowers the window to the bottom of its layer: the same place.
        sendToWindowManager(c, screen->root, id, a[3], {2, *w, XCB_STACK_MODE_BELOW, 0, 0});
        xcb_flush(c);
        return true;
    }
    return false;
}

// Adds skip-taskbar to the window's own state property only once a native window exists and only
// when the state is missing, so repeated calls leave a single entry; the created check keeps winId
// from creating the native window.
void leaveOutOfTaskbar(QWidget* window) {
    xcb_connection_t* c = connection();
    if (!c || !window || !window->testAttribute(Qt::WA_WState_Created))
        return;
    const auto a = atoms(c, {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"});
    const xcb_window_t id = xcb_window_t(window->winId());
    const std::vector<xcb_atom_t> states = atomList(c, id, a[0], XCB_ATOM_ATOM);
    if (std::find(states.begin(), states.end(), a[1]) != states.end())
        return;
    // Not mapped yet: the window manager reads the state as it maps the window.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, a[0], XCB_ATOM_ATOM, 32, 1, &a[1]);
    xcb_flush(c);
}

// Asks for the demands-attention state to be removed only while the window has it, and returns
// whether that was asked; the window manager makes the change, so the property may still hold it
// just afterwards.
bool refuseAttention(QWidget* window) {
    xcb_connection_t* c = connection();
    xcb_screen_t* screen = c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data : nullptr;
    if (!screen || !window)
        return false;
    const auto a = atoms(c, {"_NET_WM_STATE", "_NET_WM_STATE_DEMANDS_ATTENTION"});
    const xcb_window_t id = xcb_window_t(window->winId());
    const std::vector<xcb_atom_t> states = atomList(c, id, a[0], XCB_ATOM_ATOM);
    if (std::find(states.begin(), states.end(), a[1]) == states.end())
        return false;
    // A mapped window's state is the window manager's to change: asked as an application (source 1).
    sendToWindowManager(c, screen->root, id, a[0], {0, a[1], 0, 1, 0});
    xcb_flush(c);
    return true;
}

bool isWindowStateChange(const void* event) {
    // Interned once, on the first call, and kept; with no X connection at that moment it stays
    // none and every call returns false.
    static const xcb_atom_t state = connection() ? atom(connection(), "_NET_WM_STATE") : xcb_atom_t(XCB_ATOM_NONE);
    const auto* generic = static_cast<const xcb_generic_event_t*>(event);
    // Masking with 0x7f drops the bit X sets on events sent through SendEvent, so those count as
    // well.
    return generic && (generic->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && state != XCB_ATOM_NONE &&
           reinterpret_cast<const xcb_property_notify_event_t*>(generic)->atom == state;
}

// Copies a margin of pixels around a window from the first ancestor that shows them, as ARGB32
// with the window's own area cleared to transparent; empty when no ancestor fits, the copy fails,
// or the data is not 4 bytes per pixel at depth 24 or 32.
QImage pixelsAround(WId window, int margin) {
    xcb_connection_t* c = connection();
    if (!c || !window)
        return {};
    xcb_window_t holder = xcb_window_t(window);
    xcb_get_geometry_reply_t* own = xcb_get_geometry_reply(c, xcb_get_geometry(c, holder), nullptr);
    if (!own)
        return {};
    const QSize size(own->width, own->height);
    std::free(own);
    // Up the tree to the first ancestor that shows something around the window.
    QRect inside, area;
    // Each step climbs one parent, places the window in it and clips the margin rectangle to the
    // parent. With margin 8, a 32 x 32 window at 0,0 in a 32 x 32 frame clips to the window
    // itself, so the climb goes on; in a 200 x 200 parent at 50,50 the area is 42,42, 48 x 48, and
    // the loop stops.
    for (;;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, holder), nullptr);
        if (!tree)
            return {};
        const xcb_window_t parent = tree->parent, root = tree->root;
        std::free(tree);
        if (parent == XCB_WINDOW_NONE)
            return {};
        holder = parent;
        xcb_get_geometry_reply_t* outer = xcb_get_geometry_reply(c, xcb_get_geometry(c, holder), nullptr);
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, xcb_window_t(window), holder, 0, 0), nullptr);
        if (outer && at) {
            inside = QRect(QPoint(at->dst_x, at->dst_y), size);
            area = inside.adjusted(-margin, -margin, margin, margin) & QRect(0, 0, outer->width, outer->height);
        }
        std::free(outer);
        std::free(at);
        if (area.isEmpty())
            return {};
        if (area != (inside & area) || holder == root)
            break;
    }
    // A plane mask of all ones reads every bit plane.
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, holder, qint16(area.x()), qint16(area.y()), quint16(area.width()),
                      quint16(area.height()), ~0u),
        nullptr);
    if (!reply)
        return {};  // not viewable
    QImage image;
    const int length = xcb_get_image_data_length(reply);
    // Only tightly packed 4-byte pixels are converted; anything else leaves the image null.
    if ((reply->depth == 24 || reply->depth == 32) && length == area.width() * area.height() * 4) {
        const bool swapped = xcb_get_setup(c)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST;
        image = QImage(area.size(), QImage::Format_ARGB32);
        const auto* pixels = reinterpret_cast<const quint32*>(xcb_get_image_data(reply));
        for (int y = 0; y < area.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < area.width(); ++x) {
                const quint32 p = pixels[y * area.width() + x];
                // The top byte is forced opaque; when the server's image byte order is not
                // least-significant first, each word is read as big-endian.
                line[x] = (swapped ? qFromBigEndian(p) : p) | 0xff000000u;
            }
        }
        // The window's own pixels (the icon itself) say nothing of what lies around it.
        const QRect own = inside.translated(-area.topLeft()) & image.rect();
        for (int y = own.top(); y <= own.bottom(); ++y)
            for (int x = own.left(); x <= own.right(); ++x)
                image.setPixel(x, y, 0);
    }
    std::free(reply);
    return image;
}

// Assumes yes unless told otherwise: no screen, no running window manager, or an empty
// _NET_SUPPORTED list; no only when the window manager lists its supported atoms without the
// desktop window type.
bool windowManagerKeepsDesktopWindows() {
    xcb_connection_t* c = connection();
    xcb_screen_t* screen = c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data : nullptr;
    if (!screen)
        return true;
    const auto a = atoms(c, {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_WM_WINDOW_TYPE_DESKTOP"});
    if (!windowManagerRuns(c, screen->root, a[0]))
        return true;
    const std::vector<xcb_atom_t> supported = atomList(c, screen->root, a[1], XCB_ATOM_ATOM);
    return supported.empty() || std::find(supported.begin(), supported.end(), a[2]) != supported.end();
}

// Acts only without a running window manager; with one, it returns false and changes nothing. It
// then stacks the window just above the highest other root child typed as a desktop, or at the
// bottom when there is none.
bool raiseWithinDesktopLayer(QWidget* window) {
    xcb_connection_t* c = connection();
    if (!c || !window)
        return false;
    const xcb_window_t id = xcb_window_t(window->winId());
    xcb_query_tree_reply_t* own = xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr);
    if (!own)
        return false;
    const xcb_window_t root = own->root;
    std::free(own);
    const auto a = atoms(c, {"_NET_SUPPORTING_WM_CHECK", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DESKTOP"});
    if (windowManagerRuns(c, root, a[0]))
        return false;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree)
        return false;
    // Children come bottom to top: the highest other desktop window is the one to stand on.
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    std::vector<xcb_get_property_cookie_t> types;
    types.reserve(size_t(count));
    // Every property request goes out before any reply is read: one round trip for all children.
    for (int i = 0; i < count; ++i)
        types.push_back(xcb_get_property(c, 0, children[i], a[1], XCB_ATOM_ATOM, 0, 16));
    xcb_window_t sibling = XCB_WINDOW_NONE;
    for (int i = 0; i < count; ++i) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(c, types[size_t(i)], nullptr);
        if (reply && children[i] != id) {
            const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            const int n = xcb_get_property_value_length(reply) / 4;
            if (std::find(values, values + n, a[2]) != values + n)
                sibling = children[i];
        }
        std::free(reply);
    }
    std::free(tree);
    if (sibling != XCB_WINDOW_NONE) {
        const quint32 values[] = {sibling, XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c, id, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    } else {
        const quint32 below = XCB_STACK_MODE_BELOW;  // nothing to stand on: the bottom
        xcb_configure_window(c, id, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    }
    xcb_flush(c);
    return true;
}

// Made on first use and never deleted, so its native event filter stays installed for the rest of
// the program.
X11CurrentDesktopWatcher& X11CurrentDesktopWatcher::shared() {
    static auto* watcher = new X11CurrentDesktopWatcher;
    return *watcher;
}

// Without an X connection or a screen it installs no filter and so never emits.
X11CurrentDesktopWatcher::X11CurrentDesktopWatcher() {
    xcb_connection_t* c = connection();
    if (!c)
        return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return;
    root_ = screen->root;
    const auto a = atoms(
        c, {"_NET_CURRENT_DESKTOP", "_NET_CLIENT_LIST", "_NET_SHOWING_DESKTOP", "_NET_CLIENT_LIST_STACKING"});
    currentDesktopAtom_ = a[0];
    clientListAtom_ = a[1];
    showingDesktopAtom_ = a[2];
    stackingAtom_ = a[3];
    // Add property changes of the root window to what this client already selects there
    // (Qt listens on the root window too; replacing its mask would deafen it).
    quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (xcb_get_window_attributes_reply_t* attrs = xcb_get_window_attributes_reply(
            c, xcb_get_window_attributes(c, root_), nullptr)) {
        mask |= attrs->your_event_mask;
        std::free(attrs);
    }
    xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    // Installed last, once the root and the atoms that the filter compares against are set.
    qGuiApp->installNativeEventFilter(this);
}

// Each property change on the root window maps to at most one signal by its atom; an atom that
// could not be interned stays none and never matches.
bool X11CurrentDesktopWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (notify->window == root_ && notify->atom == currentDesktopAtom_ && currentDesktopAtom_ != XCB_ATOM_NONE)
            emit currentDesktopChanged();
        else if (notify->window == root_ && notify->atom == clientListAtom_ && clientListAtom_ != XCB_ATOM_NONE)
            emit clientListChanged();
        else if (notify->window == root_ && notify->atom == showingDesktopAtom_ && showingDesktopAtom_ != XCB_ATOM_NONE)
            emit showingDesktopChanged();
        else if (notify->window == root_ && notify->atom == stackingAtom_ && stackingAtom_ != XCB_ATOM_NONE)
            emit stackingChanged();
    }
    return false;  // Qt still sees the event
}
}  // namespace platform
