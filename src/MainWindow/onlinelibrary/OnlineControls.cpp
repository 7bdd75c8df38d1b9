/*
 * Builds and drives the online library's controls inside given host widgets: a news link fed by
 * the service heartbeat, a set of hot tags and a sort box in the host's layout, and a category
 * menu built on each opening. When the user picks a category or a sort, the view model loads a new
 * video list derived from the client's latest request; a hot tag click calls the search hook
 * instead. Replies from the web client can arrive after this object is gone, so every reply
 * callback captures a QPointer and checks it first. Widget updates that come from those replies or
 * from notices are queued onto this object's thread.
 */
#include "MainWindow/onlinelibrary/OnlineControls.h"

#include "MainWindow/onlinelibrary/CatalogueControls.h"
#include "MainWindow/onlinelibrary/WebLibraryViewModel.h"
#include "MainWindow/onlinelibrary/ButtonWithColorfulLink.h"
#include "MainWindow/onlinelibrary/HotTagsLayout.h"
#include "platform/NotificationCenter.h"
#include "platform/gui/OpenUrl.h"
#include "service/WebModel.h"
#include "shared/StyledText.h"
#include "shared/TextHelpers.h"

#include "shared/PlainText.h"
#include "views/OpenLink.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

OnlineControls::OnlineControls(const MainParts& parts, WebLibraryViewModel& model, const Places& places, Hooks hooks,
                               QObject* parent)
    : QObject(parent),
      parts_(parts),
      model_(model),
      slot_(places.slot),
      categoryButton_(places.categoryButton),
      onlineTabTitle_(places.onlineTabTitle),
      menuParent_(places.menuParent),
      hooks_(std::move(hooks)) {
    // The slot widget must already have a layout. The news link, the tags (when no separate slot
    // is given) and the sort box are appended to it in that order.
    QLayout* slot = slot_->layout();

    newsLinkButton_ = new ButtonWithColorfulLink(QString(), slot_);
    newsLinkButton_->setObjectName(QStringLiteral("newsLinkButton"));
    newsLinkButton_->setAccessibleName(tr("News"));
    newsLinkButton_->hide();  // until a heartbeat brings a message
    connect(newsLinkButton_, &QPushButton::clicked, this, &OnlineControls::openNewsURL);
    slot->addWidget(newsLinkButton_);

    // The first tag stands at the right edge, each next one to the left of the one before, in
    // as many rows as the width needs: every tag stays readable at any window width.
    QWidget* tagsPlace = places.tagsSlot ? places.tagsSlot : slot_;
    hottagsView_ = new QWidget(tagsPlace);
    hottagsView_->setObjectName(QStringLiteral("hottagsView"));
    new HotTagsLayout(hottagsView_);
    tagsPlace->layout()->addWidget(hottagsView_);

    // The tags are the service's sort codes.
    sortPopUp_ = new QComboBox(slot_);
    sortPopUp_->setObjectName(QStringLiteral("sortPopUp"));
    sortPopUp_->setAccessibleName(tr("Sort"));
    // Newest carries code 1 and Hottest code 2. Code 1 is also the value refreshVideoListOnSort
    // falls back to.
    sortPopUp_->addItem(tr("Newest"), 1);
    sortPopUp_->addItem(tr("Hottest"), 2);
    connect(sortPopUp_, &QComboBox::activated, this, &OnlineControls::refreshVideoListOnSort);
    slot->addWidget(sortPopUp_);

    QPointer<OnlineControls> self(this);
    // The tags are built from the base info reply. A failed request (a null reply) leaves them
    // empty.
    parts_.web().requestBaseInfo([self](const std::optional<BaseInfoResponse>& reply) {
        if (self)
            self->showHotTags(reply);
    });

    // The update is queued instead of running inside the notification.
    heartbeatObservation_ = parts_.notices().addObserver(
        WebModel::heartbeatUpdatedNotification, this, [this](const QVariantMap&) {
            QMetaObject::invokeMethod(this, &OnlineControls::updateNewsLink, Qt::QueuedConnection);
        });
    // A heartbeat that arrived before this object was built is shown too, once the event loop
    // runs.
    QMetaObject::invokeMethod(this, &OnlineControls::updateNewsLink, Qt::QueuedConnection);
}

// Each call builds a new menu that deletes itself when closed. Its items come with the base info
// reply, so a slow reply opens the menu empty and fills it later. A reply that arrives after the
// menu closed is dropped, because the guarded menu pointer is null by then.
QMenu* OnlineControls::categoryMenu() {
    auto* menu = new QMenu(menuParent_);
    menu->setObjectName(QStringLiteral("categoryMenu"));
    menu->setAccessibleName(tr("Category"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu, &QMenu::aboutToHide, this, &OnlineControls::menuDidClose);
    QPointer<QMenu> target(menu);
    QPointer<OnlineControls> self(this);
    // A cached reply fills the menu at once; a fetched one whenever it arrives.
    parts_.web().requestBaseInfo([target, self](const std::optional<BaseInfoResponse>& reply) {
        if (!reply || !target || !self)
            return;
        for (const Cate& cate : reply->data.cate) {
            QAction* item = target->addAction(literalAmpersands(shownText(cate.title)));
            // The category id is stored on the action, and switchCategory reads it back.
            item->setData(cate.id);
            connect(item, &QAction::triggered, self.data(), [self, item] {
                if (self)
                    self->switchCategory(item);
            });
        }
    });
    return menu;
}

// Checks the button at once and opens the menu on a later turn of the event loop, and only if this
// object still exists. menuDidClose unchecks the button.
void OnlineControls::showCategoryMenu() {
    categoryButton_->setChecked(true);
    QPointer<OnlineControls> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            QMenu* menu = self->categoryMenu();
            // The menu opens just below the button's left edge.
            menu->popup(self->categoryButton_->mapToGlobal(QPoint(0, self->categoryButton_->height())));
        },
        Qt::QueuedConnection);
}

void OnlineControls::menuDidClose() {
    categoryButton_->setChecked(false);
}

// Shows the category's title as the tab title and loads that category, with the request built from
// the client's latest request.
void OnlineControls::switchCategory(QAction* item) {
    categoryButton_->setChecked(false);
    onlineTabTitle_->setText(item->text());
    hooks_.showOnlineKeepingCounter();
    const WebModel& client = parts_.web();
    model_.loadVideoList(
        catalogue::categoryRequest(client.latestRequest(), WebModel::clientId(), item->data().toLongLong()));
}

void OnlineControls::refreshVideoListOnSort() {
    hooks_.showOnline();
    const QVariant tag = sortPopUp_->currentData();
    // Falls back to sort code 1 when nothing is selected or the item carries no data.
    const qint64 sort = sortPopUp_->currentIndex() >= 0 && tag.isValid() ? tag.toLongLong() : 1;
    model_.loadVideoList(catalogue::sortRequest(parts_.web().latestRequest(), WebModel::clientId(), sort));
}

void OnlineControls::showHotTags(const std::optional<BaseInfoResponse>& reply) {
    if (!reply)
        return;
    // One row of tags is shown; building thousands of them would only stall the window.
    const auto& all = reply->data.hottags;
    // Keeps at most kMaxHotTags tags, taken from the front. A shorter list is taken whole.
    const std::vector<QString> tags(all.begin(), all.begin() + std::min<qsizetype>(kMaxHotTags, qsizetype(all.size())));
    QPointer<OnlineControls> self(this);
    // The buttons are made on a later turn of the event loop. The tags are captured by value, so
    // the reply does not need to outlive this call.
    QMetaObject::invokeMethod(
        this,
        [self, tags] {
            if (!self)
                return;
            QLayout* layout = self->hottagsView_->layout();
            for (const QString& text : tags) {
                auto* tag = new ButtonWithColorfulLink(shownText(text), self->hottagsView_);
                tag->setObjectName(QStringLiteral("hottag"));
                tag->setAccessibleName(shownText(text));
                // The whole tag, also when the row is too narrow for its title.
                tag->setToolTip(plainToolTip(shownText(text)));
                // The title uses the window text colour and turns the blue colour on hover.
                tag->setTitleColor(qApp->palette().color(QPalette::WindowText));
                tag->setTitleHoverColor(blueNormalColor());
                tag->setFontSize(12);
                // The search is for the whole tag, not the shortened title the button shows.
                connect(tag, &QPushButton::clicked, self.data(), [self, text] {
                    if (self)
                        self->hottagClickAction(text);
                });
                layout->addWidget(tag);
            }
        },
        Qt::QueuedConnection);
}

void OnlineControls::hottagClickAction(const QString& tag) {
    hooks_.search(tag);
}

// Does nothing until a heartbeat exists. Each later heartbeat overwrites the title, colour, size
// and link, and the button stays shown once it has been shown.
void OnlineControls::updateNewsLink() {
    const std::optional<HeartbeatResponse>& heartbeat = parts_.web().heartbeatResponse();
    if (!heartbeat)
        return;
    const MsgBottom& m = heartbeat->data.msg.msgBottom;
    newsLinkButton_->show();
    newsLinkButton_->setTitle(shownText(m.msg));
    newsLinkButton_->setAccessibleName(shownText(m.msg));
    // An empty colour text keeps the colour the link has.
    if (const std::optional<QColor> color = catalogue::newsColor(m.color))
        newsLinkButton_->setTitleColor(*color);
    newsLinkButton_->setFontSize(10);
    // When the link is empty, a click opens nothing.
    newsLinkButton_->link = catalogue::newsUrl(m.url);
}

void OnlineControls::openNewsURL() {
    // The address comes from the service: only a web page is opened, never a file or a program.
    if (newsLinkButton_->link)
        openLink(newsLinkButton_, *newsLinkButton_->link);
}
