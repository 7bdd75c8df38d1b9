// What the desktop checks need beside the X tools:
//   desktop_probe seed CLIP       puts CLIP in the library of the current XDG folders;
//   desktop_probe owned SELECTION exits 0 when a client owns the X selection (_NET_WM_CM_S0:
//                                 a compositing manager runs);
//   desktop_probe watcher         stands in for a StatusNotifierItem host's watcher on the session
//                                 bus, and prints "item SERVICE icon NAME" for each item that
//                                 registers (NAME: its IconName);
//   desktop_probe desktop X Y W H shows a window of the desktop type there (another program's
//                                 desktop, as a file manager's icons) until it is ended.
#include "app/MainLibrary.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {
xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name),
                                                       nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

int selectionOwned(const char* name) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    const xcb_atom_t atom = intern(c, name);
    xcb_get_selection_owner_reply_t* owner = atom != XCB_ATOM_NONE ? xcb_get_selection_owner_reply(
                                                                         c, xcb_get_selection_owner(c, atom), nullptr)
                                                                   : nullptr;
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    xcb_disconnect(c);
    return owned ? 0 : 1;
}

// The watcher's side of the StatusNotifierItem protocol, as far as an item needs to register.
class Watcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return items_; }

public slots:
    void RegisterStatusNotifierItem(const QString& item) {
        // A bus name (the item at its usual path), or a path on the caller's connection.
        const bool path = item.startsWith(QLatin1Char('/'));
        const QString service = path ? message().service() : item;
        const QString object = path ? item : QStringLiteral("/StatusNotifierItem");
        items_ << service + object;
        emit StatusNotifierItemRegistered(service + object);
        QDBusMessage get = QDBusMessage::createMethodCall(
            service, object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("IconName");
        auto* call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get), this);
        connect(call, &QDBusPendingCallWatcher::finished, this, [service](QDBusPendingCallWatcher* done) {
            const QDBusPendingReply<QDBusVariant> reply = *done;
            std::printf("item %s icon %s\n", qPrintable(service),
                        reply.isError() ? "(none)" : qPrintable(reply.value().variant().toString()));
            std::fflush(stdout);
            done->deleteLater();
        });
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();

private:
    QStringList items_;
};

int watch(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    Watcher watcher;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "the watcher's name or object cannot be had\n");
        return 1;
    }
    std::printf("watching\n");
    std::fflush(stdout);
    return app.exec();
}

// A desktop-type window of a connection of its own until SIGTERM.
int desktopWindow(const char* const geometry[4]) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {0x808080};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(std::atoi(geometry[0])),
                      int16_t(std::atoi(geometry[1])), uint16_t(std::atoi(geometry[2])),
                      uint16_t(std::atoi(geometry[3])), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL, values);
    const xcb_atom_t desktop = intern(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, intern(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &desktop);
    const char wmClass[] = "probe-desktop\0ProbeDesktop";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass,
                        wmClass);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 13, "probe desktop");
    xcb_map_window(c, window);
    xcb_flush(c);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    int signal = 0;
    sigwait(&set, &signal);
    xcb_disconnect(c);
    return 0;
}
}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && std::strcmp(argv[1], "owned") == 0)
        return selectionOwned(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "watcher") == 0)
        return watch(argc, argv);
    if (argc == 6 && std::strcmp(argv[1], "desktop") == 0)
        return desktopWindow(argv + 2);
    if (argc != 3 || std::strcmp(argv[1], "seed") != 0) {
        std::fprintf(stderr, "usage: desktop_probe seed CLIP | owned SELECTION | watcher | desktop X Y W H\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const size_t count = apptest::addToMainLibrary(
        QString::fromLocal8Bit(argv[2]), QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("desktop"));
    return count == 1 ? 0 : 1;
}

#include "desktop_probe.moc"
