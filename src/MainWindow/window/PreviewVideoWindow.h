#pragma once
#include "views/PlayerView.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <memory>

class MpvPlayer;
class QLabel;

// The window that plays a video's preview: 800 x 450, a close button only. Every address gets a
// player of its own (libmpv, as the desktop player), which starts by itself; while it loads the
// window says so, and an address that cannot be played names the cause. Closing the window (its
// button, Escape) stops and drops the player; the window itself stays for the next preview.
class PreviewVideoWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 450;

    // Placed in the middle of the first screen's available area.
    explicit PreviewVideoWindow(QWidget* parent = nullptr);
    ~PreviewVideoWindow() override;

    // Replaces the player with a new one playing `url`; the window's title names the video
    // (`title`, else the address's file name).
    void showPreview(const QUrl& url, const QString& title = QString());
    // Moves the window to the middle of the first screen's available area.
    void center();

    // The player of the address shown and the view it draws in; null while closed, and the
    // player once its address failed.
    MpvPlayer* player() const { return player_.get(); }
    PlayerView* playerView() const { return view_; }
    // "Loading the video…", the cause of a failure, or hidden while the video plays.
    QLabel* statusLabel() const { return status_; }

    // The top-left corner that puts a window of `size` in the middle of `available`.
    static QPoint centeredOrigin(const QRect& available, const QSize& size);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void dropPlayer();
    void showStatus(const QString& text);

    bool isCenter_ = true;
    std::unique_ptr<MpvPlayer> player_;
    QPointer<PlayerView> view_;
    QLabel* status_ = nullptr;
};
