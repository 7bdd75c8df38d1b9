/*
 * Builds the about page as one parentless widget: the logo, the name, a link to the website, the
 * selectable version text, a link to the terms and a feedback button, stacked and centred. The two
 * links open addresses taken from AppInfo. The feedback window is made on the first click of its
 * button, kept for later clicks and reset at every opening. The page starts hidden and is deleted
 * with the controller.
 */
#include "MainWindow/pages/AboutViewController.h"

#include "MainWindow/pages/FeedbackWindowController.h"
#include "platform/gui/OpenUrl.h"
#include "service/WebModel.h"
#include "shared/AppInfo.h"
#include "views/Activation.h"
#include "views/Assets.h"
#include "views/ButtonWithLinkTitle.h"
#include "views/OpenLink.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Blue, underlined, flat: the look of a link.
void styleAsLink(ButtonWithLinkTitle* button, const QString& title) {
    button->setText(title);
    button->setFlat(true);
    QFont font = button->font();
    font.setUnderline(true);
    button->setFont(font);
    // With the border removed, the dotted outline on focus is what still shows keyboard focus;
    // palette(link) takes the colour from the current palette.
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: palette(link); border: none; background: transparent; }"
                       "QPushButton:focus { outline: 1px dotted palette(link); }"));
}
}  // namespace

AboutViewController::AboutViewController(WebModel& service, QObject* parent) : QObject(parent), service_(&service) {
    // No parent: the controller owns the page and deletes it in its destructor.
    view_ = new QWidget;
    view_->setObjectName(QStringLiteral("aboutView"));
    // Lets a style sheet paint the background of this plain widget, which it would not do
    // otherwise.
    view_->setAttribute(Qt::WA_StyledBackground);

    auto* logo = new QLabel(view_);
    logo->setObjectName(QStringLiteral("aboutLogo"));
    // Scaled to fit 96 by 96 keeping the aspect ratio, so for example a 192 by 96 image becomes 96
    // by 48.
    logo->setPixmap(assetImage(QStringLiteral("leftPanel_icon_tavvel"))
                        .scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setAlignment(Qt::AlignCenter);
    auto* name = new QLabel(QStringLiteral("Tavvel"), view_);
    QFont big = name->font();
    big.setPixelSize(26);
    big.setBold(true);
    name->setFont(big);
    name->setAlignment(Qt::AlignCenter);

    websiteButton = new ButtonWithLinkTitle(QString(), view_);
    websiteButton->setObjectName(QStringLiteral("websiteButton"));
    styleAsLink(websiteButton, AppInfo::website().toString());
    connect(websiteButton, &QPushButton::clicked, this, &AboutViewController::websiteButtonAction);

    versionLabel = new QLabel(view_);
    versionLabel->setObjectName(QStringLiteral("versionLabel"));
    versionLabel->setAlignment(Qt::AlignCenter);
    versionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    versionLabel->setText(version());

    termsAndConditions = new ButtonWithLinkTitle(QString(), view_);
    termsAndConditions->setObjectName(QStringLiteral("termsAndConditions"));
    styleAsLink(termsAndConditions, tr("Terms and Conditions"));
    connect(termsAndConditions, &QPushButton::clicked, this, &AboutViewController::showTermsAndConditions);

    feedbackButton = new QPushButton(tr("Feedback"), view_);
    feedbackButton->setObjectName(QStringLiteral("feedbackButton"));
    connect(feedbackButton, &QPushButton::clicked, this, &AboutViewController::feedbackButtonAction);

    auto* layout = new QVBoxLayout(view_);
    // Stretches of 2 above and 3 below split the spare height 2 to 3, setting the content a little
    // above the middle.
    layout->addStretch(2);
    layout->addWidget(logo);
    layout->addWidget(name);
    layout->addSpacing(8);
    for (QWidget* w : {static_cast<QWidget*>(websiteButton), static_cast<QWidget*>(versionLabel),
                       static_cast<QWidget*>(termsAndConditions)})
        layout->addWidget(w, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addWidget(feedbackButton, 0, Qt::AlignHCenter);
    layout->addStretch(3);
    view_->hide();
}

AboutViewController::~AboutViewController() {
    delete view_.data();
}

const QString& AboutViewController::version() {
    // Built on the first call and kept, so later calls return the same string.
    if (version_.isEmpty())
        version_ = tr("Version: %1").arg(AppInfo::versionWithBuild());
    return version_;
}

void AboutViewController::websiteButtonAction() {
    openLink(view_, AppInfo::website());
}

void AboutViewController::showTermsAndConditions() {
    openLink(view_, AppInfo::termsPage());
}

void AboutViewController::feedbackButtonAction() {
    // Only the first click makes the window; later clicks reuse it.
    if (!feedback_) {
        feedback_ = std::make_unique<FeedbackWindowController>(*service_);
        makeTransientFor(feedback_->window(), view_);
    }
    feedback_->showWindow();
    // Reset after showing, so each opening starts with empty fields and the suggestion type, even
    // if the last message was sent or left half written.
    feedback_->resetFeedbackForm();
}
