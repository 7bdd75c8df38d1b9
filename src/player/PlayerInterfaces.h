#pragma once
#include "playback/MediaPlayer.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <memory>

// One wallpaper window on one screen.
class WallpaperWindow {
public:
    virtual ~WallpaperWindow() = default;
    virtual void setDesktopLevel() = 0;  // the window layer of the desktop, behind other windows
    virtual void orderFront() = 0;       // shown, above the desktop icons
    virtual void orderBack() = 0;        // shown, below the desktop icons
    virtual void orderOut() = 0;         // hidden
};

// Screens, windows and the player, as the platform makes them.
class WallpaperPlatform : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Geometry of every screen in logical pixels, the primary screen first.
    virtual QList<QRect> screens() const = 0;
    // A window covering `screen`, whose player view lies at `playerViewFrame` (window
    // coordinates; may reach beyond the window, which clips it) and shows `player`.
    virtual std::unique_ptr<WallpaperWindow> makeWindow(const QRect& screen, const QRect& playerViewFrame,
                                                        MediaPlayer& player, QObject* clickTarget) = 0;
    // The same on screen number `screenIndex` of screens(): screens may share a rectangle
    // (cloned outputs, separate X screens), so a platform that can tell them apart does it here.
    virtual std::unique_ptr<WallpaperWindow> makeWindowOnScreen(int screenIndex, const QRect& screen,
                                                                const QRect& playerViewFrame, MediaPlayer& player,
                                                                QObject* clickTarget) {
        Q_UNUSED(screenIndex);
        return makeWindow(screen, playerViewFrame, player, clickTarget);
    }
    virtual std::unique_ptr<MediaPlayer> makePlayer() = 0;

signals:
    // The user switched to another workspace.
    void activeSpaceDidChange();
};
