#pragma once
#include <QObject>
#include <QUrl>

class VideoRenderer;

// A media player, as the desktop player's play list and the preview window see it. Items are identified
// by the number replaceItem returns, so events of an item that has since been replaced can be
// told apart. Events are always delivered later from the event loop, never inside a call.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Loads `url` in place of the current item (an empty URL leaves no item). The player keeps
    // its rate: a playing player plays the new item, a paused one stays paused on it.
    // Returns the new item's number (0 for no item).
    virtual quint64 replaceItem(const QUrl& url) = 0;
    // The size of the file the next replaceItem loads, when the caller has just looked (so the
    // player need not look again on the caller's thread); -1 for unknown.
    virtual void setNextItemSize(qint64 bytes) { (void)bytes; }
    virtual quint64 currentItem() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;  // the rate is not zero
    virtual void seekToZero() = 0;
    virtual void setMuted(bool muted) = 0;
    virtual bool isMuted() const = 0;
    virtual void setVolume(float volume) = 0;  // 0 .. 1
    virtual float volume() const = 0;
    // Why the last item that failed did.
    enum class Failure { unplayable, noVideoTrack };
    virtual Failure lastFailure() const { return Failure::unplayable; }
    // What draws the frames for the windows; null for players that show nothing.
    virtual VideoRenderer* renderer() { return nullptr; }
    // Switched off: gives back what playing holds (the item is unloaded; the next replaceItem
    // loads one again).
    virtual void releaseMemory() {}

signals:
    void itemStarted(quint64 item);  // the item decodes: its first frame or sample is out
    void itemEnded(quint64 item);    // played to its end
    void itemFailed(quint64 item);   // could not be opened or decoded, or has no picture
};
