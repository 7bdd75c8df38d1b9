/*
 * Builds the tray icon and its context menu, and turns menu choices into calls on the video player
 * and writes to the preferences. Lazy getters make the lasting actions and parent them to the
 * manager, so each rebuilt menu reuses them, while the menu's one-off items die with it.
 * buildStatusMenu subscribes to preference changes to keep item texts, checks and enabled states
 * in step, and removeStatusMenu drops those subscriptions along with the menu. The single-screen
 * submenu is refilled when screen parameters change, and arrangement marks are recomputed from the
 * player's screen type and index.
 */
#include "player/StatusBarManager.h"

#include "platform/AppLauncher.h"
#include "platform/Log.h"
#include "platform/gui/ScreenParametersWatcher.h"
#include "player/StatusBarIcon.h"
#include "player/VideoPlayerManager.h"
#include "shared/AppInfo.h"
#include "shared/Preferences.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {
// Qt flips a checkable action before reporting the trigger; the menu's actions decide the
// state themselves from the state the item had when it was chosen.
bool undoAutomaticToggle(QAction* action) {
    // For a checkable action, the state before the click is the inverse of what Qt just set, and
    // it is put back. Example: Mute is unchecked and clicked, Qt checks it, this unchecks it and
    // returns false.
    const bool before = action->isCheckable() ? !action->isChecked() : action->isChecked();
    if (action->isCheckable())
        action->setChecked(before);
    return before;
}

int screenCount() {
    return int(QGuiApplication::screens().size());
}
}  // namespace

StatusBarManager& StatusBarManager::shared() {
    // Made on first use with the shared preferences and player; every later call returns the same
    // object.
    static auto* manager = new StatusBarManager(Preferences::shared(), VideoPlayerManager::shared());
    return *manager;
}

StatusBarManager::StatusBarManager(Preferences& preferences, VideoPlayerManager& player, QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      player_(player),
      openVideoTitle_(tr("Open Video Wallpaper", "start/stop Video Desktop")),
      closeVideoTitle_(tr("Close Video Wallpaper", "start/stop Video Desktop")),
      playTitle_(tr("Play", "play/pause")),
      pauseTitle_(tr("Pause", "pause play")) {}

StatusBarManager::~StatusBarManager() {
    // Subscriptions go first, so no preference signal reaches a handler while the menu is being
    // deleted.
    observersDispose_.clear();
    // The menu has no parent, so the manager deletes it; when no menu was built the pointer is
    // null and nothing is deleted.
    delete statusMenu_.data();
}

QSystemTrayIcon* StatusBarManager::barItem() {
    if (!barItem_) {
        barItem_ = new QSystemTrayIcon(this);
        // Not a mask: XEmbed trays would show it black on a dark panel.
        picture_ = new StatusBarIcon(this);
        barItem_->setIcon(picture_->icon());
        // Whenever the shade is fitted anew, the tray gets the icon in the new shade.
        connect(picture_, &StatusBarIcon::iconChanged, barItem_, [this] { barItem_->setIcon(picture_->icon()); });
        barItem_->setToolTip(QStringLiteral("Tavvel"));
        // With the older embedding protocol a click does not open the menu by itself.
        connect(barItem_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // A left click opens the menu at the pointer, unless it is already open or no menu has
            // been built yet.
            if (reason == QSystemTrayIcon::Trigger && statusMenu_ && !statusMenu_->isVisible())
                statusMenu_->popup(QCursor::pos());
        });
    }
    return barItem_;
}

QAction* StatusBarManager::makeItem(const QString& title, void (StatusBarManager::*action)(QAction*)) {
    // Parented to the manager, so the action outlives any menu it is added to.
    auto* item = new QAction(title, this);
    // A null member pointer gives an action with no handler, as for Single, which only opens a
    // submenu.
    if (action) {
        connect(item, &QAction::triggered, this, [this, item, action] {
            // The handler therefore receives the action in its pre-click state.
            undoAutomaticToggle(item);
            (this->*action)(item);
        });
    }
    return item;
}

QAction* StatusBarManager::toggleVideoDestopItem() {
    // The title follows the preference only at creation; the isOpenPlayerChanged subscription
    // keeps it current afterwards.
    if (!toggleVideoDestopItem_)
        toggleVideoDestopItem_ = makeItem(preferences_.isOpenPlayer() ? closeVideoTitle_ : openVideoTitle_,
                                          &StatusBarManager::toggleVideoDesktop);
    return toggleVideoDestopItem_;
}

QAction* StatusBarManager::playPauseItem() {
    if (!playPauseItem_) {
        playPauseItem_ = makeItem(preferences_.isPlaying() ? pauseTitle_ : playTitle_,
                                  &StatusBarManager::playPauseAction);
        // Play and pause are offered only while the player is open.
        playPauseItem_->setEnabled(preferences_.isOpenPlayer());
    }
    return playPauseItem_;
}

QAction* StatusBarManager::hideDesktopIconItem() {
    if (!hideDesktopIconItem_) {
        // Made directly rather than through makeItem because its handler takes no action argument.
        hideDesktopIconItem_ = new QAction(tr("Hide Desktop Icon", "hide desktop icon"), this);
        hideDesktopIconItem_->setCheckable(true);
        hideDesktopIconItem_->setEnabled(preferences_.isOpenPlayer());
        connect(hideDesktopIconItem_, &QAction::triggered, this, [this] {
            undoAutomaticToggle(hideDesktopIconItem_);
            hideDesktopIconAction();
        });
    }
    return hideDesktopIconItem_;
}

QAction* StatusBarManager::muteItem() {
    if (!muteItem_) {
        muteItem_ = makeItem(tr("Mute", "Mute desktop video"), &StatusBarManager::mutePlayerViewAction);
        muteItem_->setCheckable(true);
        // Starts from the player's current mute state.
        muteItem_->setChecked(player_.isMuted());
    }
    return muteItem_;
}

QAction* StatusBarManager::comboItem() {
    if (!comboItem_) {
        comboItem_ = makeItem(tr("Integration", "make up all monitors into one player"),
                              &StatusBarManager::changeMonitorArray);
        comboItem_->setCheckable(true);
        // The three arrangement items share an exclusive group, so checking one unchecks the
        // others.
        arrangementGroup()->addAction(comboItem_);
    }
    return comboItem_;
}

QAction* StatusBarManager::dynamicItem() {
    if (!dynamicItem_) {
        dynamicItem_ = makeItem(tr("Mirror", "each monitor has same content"), &StatusBarManager::changeMonitorArray);
        dynamicItem_->setCheckable(true);
        arrangementGroup()->addAction(dynamicItem_);
    }
    return dynamicItem_;
}

QAction* StatusBarManager::lonelyItem() {
    if (!lonelyItem_) {
        // No handler: the single arrangement is chosen through the screen items of its submenu.
        lonelyItem_ = makeItem(tr("Single", "Only play on one monitor"), nullptr);
        lonelyItem_->setCheckable(true);
        arrangementGroup()->addAction(lonelyItem_);
    }
    return lonelyItem_;
}

QMenu* StatusBarManager::lonelyMenu() {
    if (!lonelyMenu_) {
        // Owned through the unique pointer rather than by any menu, so it survives menu rebuilds;
        // it is filled with one item per screen as soon as it is made.
        lonelyMenu_ = std::make_unique<QMenu>(tr("Single", "Only play on one monitor"));
        fillScreenMenu(lonelyMenu_.get());
    }
    return lonelyMenu_.get();
}

QActionGroup* StatusBarManager::arrangementGroup() {
    if (!arrangementGroup_) {
        arrangementGroup_ = new QActionGroup(this);
        arrangementGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    }
    return arrangementGroup_;
}

QActionGroup* StatusBarManager::screenGroup() {
    if (!screenGroup_) {
        screenGroup_ = new QActionGroup(this);
        // Exclusive across the screen items, so only one screen is marked at a time.
        screenGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    }
    return screenGroup_;
}

void StatusBarManager::markScreenItem(QMenu* menu) {
    const QList<QAction*> items = menu->actions();
    // Only the single screen arrangement has a screen; an index past the end, or a negative one,
    // is the first screen, as the player takes it.
    const qint64 index = player_.screenIndex();
    // Position -1 matches no item and clears every mark outside the single arrangement. Example:
    // with three screens and the single arrangement, index 5 marks item 0 and index 1 marks the
    // second item.
    const qsizetype position = player_.screenType() != VideoPlayerScreenType::lonely ? -1
                               : index >= 0 && index < items.size()                  ? qsizetype(index)
                                                                                     : 0;
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i]->setChecked(i == position);
}

void StatusBarManager::markArrangement() {
    const VideoPlayerScreenType type = player_.screenType();
    // Each getter makes its item when needed, so this works before the menu exists.
    comboItem()->setChecked(type == VideoPlayerScreenType::combo);
    dynamicItem()->setChecked(type == VideoPlayerScreenType::dynamic);
    lonelyItem()->setChecked(type == VideoPlayerScreenType::lonely);
    markScreenItem(lonelyMenu());
}

void StatusBarManager::fillScreenMenu(QMenu* menu) {
    for (QAction* old : menu->actions()) {
        menu->removeAction(old);
        // Items the manager owns are deleted after the current event rather than at once; the
        // others are only taken out of the menu.
        if (old->parent() == this)
            old->deleteLater();
    }
    const int n = screenCount();
    for (int i = 0; i < n; ++i) {
        // Titles count from 1 and tags from 0: with two screens the items are "1" (tag 0, Ctrl+1)
        // and "2" (tag 1, Ctrl+2).
        const QString number = QString::number(i + 1);
        QAction* item = makeItem(number, &StatusBarManager::changeScreenIndex);
        item->setCheckable(true);
        screenGroup()->addAction(item);
        item->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + number));
        item->setData(i);  // the item's tag
        menu->addAction(item);
    }
    // The new items start unchecked, so the mark is set again.
    markScreenItem(menu);
}

void StatusBarManager::screenDidChanged() {
    // Only the single-screen submenu is refilled; whether the Screen entry appears at all is
    // settled when the menu is built.
    fillScreenMenu(lonelyMenu());
}

void StatusBarManager::buildStatusMenu() {
    if (!screenChangesObserved_) {
        // One connection serves every build: a refill is the same however often it runs.
        screenChangesObserved_ = true;
        connect(&platform::ScreenParametersWatcher::shared(),
                &platform::ScreenParametersWatcher::screenParametersChanged, this, &StatusBarManager::screenDidChanged);
    }

    // Subscriptions made here are kept in observersDispose_ and released together by
    // removeStatusMenu or the destructor.
    observersDispose_.push_back(observe(&preferences_, &Preferences::isPlayingChanged, this, [this](bool playing) {
        playPauseItem()->setText(playing ? pauseTitle_ : playTitle_);
    }));

    QSystemTrayIcon* item = barItem();

    // The menu has no parent; the one-off items below are its children and go with it, while the
    // manager's items stay.
    auto* menu = new QMenu;
    // Separators stay even when adjacent, for instance when the Screen entry is left out.
    menu->setSeparatorsCollapsible(false);

    QAction* mainWindowItem = new QAction(tr("Main Window", "use to show main window"), menu);
    connect(mainWindowItem, &QAction::triggered, this, &StatusBarManager::showMainWindowMenuItemAction);
    QAction* quitItem = new QAction(tr("Quit", "quit application"), menu);
    quitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quitItem, &QAction::triggered, this, &StatusBarManager::quitMenuItemAction);
    // The Screen entry and its submenu are made every time but added only when there is more than
    // one screen; as children of the menu they are deleted with it either way.
    QAction* screenItem = new QAction(tr("Screen", "title"), menu);
    auto* screenMenu = new QMenu(tr("Screen", "title"), menu);

    // The Single item opens the per-screen submenu instead of acting itself.
    lonelyItem()->setMenu(lonelyMenu());
    screenMenu->addAction(comboItem());
    screenMenu->addAction(dynamicItem());
    screenMenu->addAction(lonelyItem());

    // The arrangement the player uses now.
    markArrangement();

    menu->addAction(mainWindowItem);
    // A disabled item that only shows the version and build.
    QAction* versionItem = menu->addAction(AppInfo::versionWithBuild());
    versionItem->setEnabled(false);
    QAction* checkItem = menu->addAction(tr("Check for Updates...", "Check Update"));
    connect(checkItem, &QAction::triggered, this, &StatusBarManager::checkUpdates);
    menu->addSeparator();
    menu->addAction(toggleVideoDestopItem());
    menu->addAction(playPauseItem());
    menu->addAction(hideDesktopIconItem());
    menu->addAction(muteItem());
    menu->addSeparator();
    if (screenCount() > 1) {
        screenItem->setMenu(screenMenu);
        menu->addAction(screenItem);
    }
    menu->addSeparator();
    menu->addAction(quitItem);

    // Any previous menu is deleted before the new one takes its place.
    delete statusMenu_.data();
    statusMenu_ = menu;
    item->setContextMenu(menu);
    // With no tray yet, a poll shows the icon once a tray appears.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        item->show();
    else
        showWhenTrayAppears();

    observersDispose_.push_back(
        observe(&preferences_, &Preferences::muteChanged, this, [this](bool mute) { muteItem()->setChecked(mute); }));
    // The player reacts first (it observed the settings before the menu): the marks show what
    // the screens show.
    observersDispose_.push_back(
        observe(&preferences_, &Preferences::monitorArrangeChanged, this, [this](qint64) { markArrangement(); }));
    observersDispose_.push_back(
        observe(&preferences_, &Preferences::screenIndexChanged, this, [this](qint64) { markArrangement(); }));
    observersDispose_.push_back(observe(&preferences_, &Preferences::isOpenPlayerChanged, this, [this](bool open) {
        toggleVideoDestopItem()->setText(open ? closeVideoTitle_ : openVideoTitle_);
        hideDesktopIconItem()->setEnabled(open);
        playPauseItem()->setEnabled(open);
        // Closing the player also brings the desktop icons back and clears the hide mark, so a
        // reopened player starts with the icons shown.
        if (!open) {
            desktopIconIsHiden_ = false;
            player_.hideDesktopIcon(false);
            hideDesktopIconItem()->setChecked(false);
        }
    }));
}

void StatusBarManager::showWhenTrayAppears() {
    // One poll at a time: a second call while waiting does nothing.
    if (trayWait_)
        return;
    platform::logLine(QStringLiteral("no system tray available: the status icon appears with one"));
    trayWait_ = new QTimer(this);
    connect(trayWait_, &QTimer::timeout, this, [this] {
        // Checked once a second until a tray exists.
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            return;
        // Deleted later because this code runs inside the timer's own timeout.
        trayWait_->deleteLater();
        trayWait_ = nullptr;
        platform::logLine(QStringLiteral("system tray available: the status icon is shown"));
        // Shown again: an icon shown while there was no tray never docked.
        barItem()->hide();
        barItem()->show();
    });
    trayWait_->start(1000);
}

void StatusBarManager::removeStatusMenu() {
    QSystemTrayIcon* item = barItem();
    item->setContextMenu(nullptr);
    // Deleted after the current event rather than at once.
    if (statusMenu_)
        statusMenu_->deleteLater();
    statusMenu_ = nullptr;
    // The tray icon and the manager's actions stay; only the menu and its subscriptions go.
    observersDispose_.clear();
}

void StatusBarManager::showMainWindowMenuItemAction() {
    platform::launchApplication(QString::fromLatin1(platform::kMainAppIdentifier));
}

void StatusBarManager::checkUpdates() {
    emit updateCheckRequested();
}

void StatusBarManager::toggleVideoDesktop(QAction*) {
    // Acts on the player according to the current preference, then flips it; the
    // isOpenPlayerChanged subscription reacts to that flip.
    if (preferences_.isOpenPlayer())
        player_.closePlayer();
    else
        player_.openPlayer();
    preferences_.setIsOpenPlayer(!preferences_.isOpenPlayer());
}

void StatusBarManager::playPauseAction(QAction* sender) {
    const bool play = !preferences_.isPlaying();
    // The title names the next action: once playing, the item offers Pause.
    sender->setText(play ? pauseTitle_ : playTitle_);
    player_.setPlaying(play);
    preferences_.setIsPlaying(play);
}

void StatusBarManager::hideDesktopIconAction() {
    // The hidden state lives only in the manager, not in the preferences.
    desktopIconIsHiden_ = !desktopIconIsHiden_;
    player_.hideDesktopIcon(desktopIconIsHiden_);
    hideDesktopIconItem()->setChecked(desktopIconIsHiden_);
}

void StatusBarManager::mutePlayerViewAction(QAction* sender) {
    // Thanks to undoAutomaticToggle, this is the state before the click.
    const bool wasOn = sender->isChecked();
    player_.setMuted(!wasOn);
    sender->setChecked(!wasOn);
    preferences_.setMute(sender->isChecked());
}

void StatusBarManager::changeMonitorArray(QAction* sender) {
    // Only the combo and mirror items reach here; anything other than comboItem_ is taken as
    // mirror.
    const bool combo = sender == comboItem_;
    player_.setScreenType(combo ? VideoPlayerScreenType::combo : VideoPlayerScreenType::dynamic);
    player_.setScreenIndex(0);
    // Type and index are set before the windows are rebuilt, so the rebuild uses both; the
    // arrangement is stored as 0 for combo and 1 for mirror.
    player_.rebuildWindows();
    preferences_.setMonitorArrange(combo ? 0 : 1);
    // The marks are also set here directly, not only through the monitorArrangeChanged
    // subscription.
    markArrangement();
}

void StatusBarManager::changeScreenIndex(QAction* sender) {
    // The zero-based screen index that fillScreenMenu stored in the item's data.
    const qint64 tag = sender->data().toLongLong();
    player_.setScreenType(VideoPlayerScreenType::lonely);
    player_.setScreenIndex(tag);
    player_.rebuildWindows();
    // 2 stores the single arrangement, alongside 0 for combo and 1 for mirror.
    preferences_.setMonitorArrange(2);
    preferences_.setScreenIndex(tag);
    markArrangement();
}

void StatusBarManager::quitMenuItemAction() {
    QCoreApplication::quit();
}
