/*
 * Builds the library screen's bottom bar and keeps it in step with the shared settings in both
 * directions. Each control writes a setting when the user acts on it, and the observers registered
 * in bindSettings redraw the controls when that setting changes from anywhere. The constructor
 * creates the widgets, lays them out, wires the user actions and then calls bindSettings, which
 * subscribes and paints the current state. showOpenPlayer recomputes the now-playing strip's open
 * flag and the play button's enabled state whenever the open setting or the attached player status
 * changes.
 */
#include "MainWindow/locallibrary/PlayerBarView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <cmath>

#include "MainWindow/locallibrary/NowPlayingView.h"
#include "MainWindow/startup/PlayerStatus.h"
#include "shared/Preferences.h"

namespace {
// The shared look of the flat tool buttons. StrongFocus lets them take focus by Tab as well as by
// click.
QToolButton* makeButton(QWidget* parent, const QString& name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIconSize(QSize(22, 22));
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}
}  // namespace

// A null `nowPlaying` makes the bar create a strip as its own child. A given strip keeps its
// parent and its place in the window.
PlayerBarView::PlayerBarView(Preferences& preferences, LocalLibraryIndex& library, NowPlayingView* nowPlaying,
                             QWidget* parent)
    : QWidget(parent),
      preferences_(preferences),
      nowPlayingView_(nowPlaying ? nowPlaying : new NowPlayingView(preferences, library, this)),
      playButton_(makeButton(this, QStringLiteral("playButton"))),
      muteButton_(makeButton(this, QStringLiteral("muteButton"))),
      volumeSlider_(new QSlider(Qt::Horizontal, this)),
      playModelButton_(new QComboBox(this)) {
    setObjectName(QStringLiteral("playerBar"));
    volumeSlider_->setObjectName(QStringLiteral("volumeSlider"));
    volumeSlider_->setAccessibleName(tr("Volume"));
    volumeSlider_->setRange(0, volumeSteps);
    // With volumeSteps at 1000, an arrow key moves 10 steps (a volume change of 0.01) and Page Up
    // or Page Down moves 100 steps (0.1).
    volumeSlider_->setSingleStep(volumeSteps / 100);
    volumeSlider_->setPageStep(volumeSteps / 10);
    volumeSlider_->setTracking(true);  // writes while it is dragged
    volumeSlider_->setFixedWidth(110);
    playModelButton_->setObjectName(QStringLiteral("playModelButton"));
    playModelButton_->setAccessibleName(tr("Play mode"));
    // In the order of the stored values 0, 1, 2.
    playModelButton_->addItems({tr("Single Loop"), tr("List Loop"), tr("Random")});

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 12, 4);
    layout->setSpacing(6);
    // A bar without its own strip puts a stretch there instead, so the buttons still sit at the
    // right edge.
    if (!nowPlaying)
        layout->addWidget(nowPlayingView_, 1);  // a strip of its own; a given one stays where it is
    else
        layout->addStretch(1);
    layout->addWidget(playButton_);
    layout->addWidget(muteButton_);
    layout->addWidget(volumeSlider_);
    layout->addWidget(playModelButton_);

    // Each button flips the stored setting, not its own look. The icon then changes through the
    // observer in bindSettings.
    connect(playButton_, &QToolButton::clicked, this, [this] { preferences_.setIsPlaying(!preferences_.isPlaying()); });
    connect(muteButton_, &QToolButton::clicked, this, [this] { preferences_.setMute(!preferences_.mute()); });
    connect(volumeSlider_, &QSlider::valueChanged, this, &PlayerBarView::volumeSliderAction);
    // activated fires only on a user's choice, so showPlayModel setting the index does not write
    // the mode back.
    connect(playModelButton_, &QComboBox::activated, this, [this](int index) { preferences_.setPlayModel(index); });
    // Runs last, because the observers and the first paint need every widget above.
    bindSettings();
}

void PlayerBarView::bindSettings() {
    // New values only: the initial states below are read once.
    observeDispose_.push_back(observe(&preferences_, &Preferences::muteChanged, this, [this](bool v) { showMute(v); }));
    observeDispose_.push_back(
        observe(&preferences_, &Preferences::isPlayingChanged, this, [this](bool v) { showPlaying(v); }));
    observeDispose_.push_back(
        observe(&preferences_, &Preferences::isOpenPlayerChanged, this, [this](bool v) { showOpenPlayer(v); }));
    // The volume and the mode follow too, so a change from the desktop player's menu shows here.
    observeDispose_.push_back(
        observe(&preferences_, &Preferences::volumeChanged, this, [this](float v) { showVolume(v); }));
    observeDispose_.push_back(
        observe(&preferences_, &Preferences::playModelChanged, this, [this](qint64 v) { showPlayModel(v); }));

    showVolume(preferences_.volume());
    showPlayModel(preferences_.playModel());
    showPlaying(preferences_.isPlaying());
    showMute(preferences_.mute());
    showOpenPlayer(preferences_.isOpenPlayer());
}

void PlayerBarView::showPlaying(bool playing) {
    playButton_->setIcon(
        QIcon(playing ? QStringLiteral(":/library/pause_normal.svg") : QStringLiteral(":/library/play_normal.svg")));
    playButton_->setAccessibleName(playing ? tr("Pause") : tr("Play"));
    // The tooltip copies the accessible name, so both name what a click would do, e.g. "Pause"
    // while playing.
    playButton_->setToolTip(playButton_->accessibleName());
}

void PlayerBarView::showMute(bool mute) {
    muteButton_->setIcon(QIcon(mute ? QStringLiteral(":/library/tray_mute_normal.svg")
                                    : QStringLiteral(":/library/tray_voice_normal.svg")));
    muteButton_->setAccessibleName(mute ? tr("Unmute") : tr("Mute"));
    muteButton_->setToolTip(muteButton_->accessibleName());
}

// Cuts every connection from the previous status to this bar before following the new one, so a
// replaced status can no longer repaint the bar. A null status only detaches.
void PlayerBarView::setPlayerStatus(PlayerStatus* status) {
    if (playerStatus_)
        disconnect(playerStatus_, nullptr, this, nullptr);
    playerStatus_ = status;
    // The strip gets the status first, because showOpenPlayer asks the strip whether the player
    // has stopped.
    nowPlayingView_->setPlayerStatus(status);
    if (status)
        connect(status, &PlayerStatus::changed, this, [this] { showOpenPlayer(preferences_.isOpenPlayer()); });
    showOpenPlayer(preferences_.isOpenPlayer());
}

void PlayerBarView::showOpenPlayer(bool open) {
    nowPlayingView_->isOpenPlay = open;
    nowPlayingView_->updatePlayingStatus();
    // Play/pause is enabled only while the wallpaper is on and the player runs. For example, open
    // set to true with a stopped player leaves the button disabled.
    playButton_->setEnabled(open && !nowPlayingView_->isPlayerStopped());
}

void PlayerBarView::showVolume(float volume) {
    const QSignalBlocker quiet(volumeSlider_);  // showing a value writes nothing back
    // Maps 0..1 onto 0..1000 with rounding, so a stored 0.4567 shows as 457.
    volumeSlider_->setValue(int(std::lround(double(volume) * volumeSteps)));
}

void PlayerBarView::showPlayModel(qint64 mode) {
    // A stored mode out of range is clamped onto the three items: -1 shows Single Loop and 7 shows
    // Random.
    playModelButton_->setCurrentIndex(int(std::clamp<qint64>(mode, 0, playModelButton_->count() - 1)));
}

// Every slider move writes both the volume and the mute flag. A value of 5 gives 0.005, which is
// under 0.01 and mutes. A value of 10 gives 0.01 and unmutes.
void PlayerBarView::volumeSliderAction(int value) {
    const float volume = float(value) / float(volumeSteps);
    preferences_.setVolume(volume);
    preferences_.setMute(volume < 0.01f);
}

// Static, so other screens can start a video without a bar. The open flag is written only when it
// is off, so a player that is already on receives just the new sign.
void PlayerBarView::playVideo(Preferences& preferences, const QString& sign) {
    preferences.setPlayingVideoSign(sign);
    if (!preferences.isOpenPlayer())
        preferences.setIsOpenPlayer(true);
}
