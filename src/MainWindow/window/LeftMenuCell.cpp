/*
 * One clickable row of the left menu: an icon, a title and, for the video row, a switch bound to
 * the preference that turns the desktop player on or off. A click, an activation key or the screen
 * reader's press action all run clickCellAction, which toggles the selected look and calls the
 * cell's closure. setSelected is how the owning bar sets the state from outside; both paths
 * restyle the label and swap between the normal and selected icons.
 */
#include "MainWindow/window/LeftMenuCell.h"

#include "shared/Preferences.h"
#include "views/Accessibility.h"
#include "views/SwitchButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace {
QString labelStyle(const QColor& text, const QColor& background) {
    // HexArgb keeps the alpha channel in the style sheet, as #AARRGGBB.
    return QStringLiteral("QLabel { color: %1; background-color: %2; }")
        .arg(text.name(QColor::HexArgb), background.name(QColor::HexArgb));
}
}  // namespace

QColor LeftMenuCell::sideBarColor() {
    // The same colour the main window gives its left side bar's background, so the cell edges do
    // not show against it.
    return {68, 88, 107};
}

LeftMenuCell::LeftMenuCell(const QRect& frame, std::function<void()> closure, Preferences& preferences, QWidget* parent)
    : QWidget(parent), selectedClosure(std::move(closure)), preferences_(preferences) {
    // A button to screen readers (pressed like a click), selected while its page is shown.
    setAccessibleTraits(this, {QAccessible::Button,
                               [this](QAccessible::State& s) {
                                   s.selectable = true;
                                   s.selected = isSelected_;
                               },
                               {{QAccessibleActionInterface::pressAction(), [this] { clickCellAction(); }}}});
    setGeometry(frame);
    // The selected background follows the application palette's base colour rather than a fixed
    // value.
    labelSelectedColor = QApplication::palette().color(QPalette::Base);

    // Frames measured from the cell's top, for a cell 36 high.
    imageView = new QLabel(this);
    imageView->setObjectName(QStringLiteral("cellIcon"));
    imageView->setGeometry(20, 9, 18, 18);
    imageView->setScaledContents(true);

    titleLabel = new QLabel(this);
    titleLabel->setObjectName(QStringLiteral("cellTitle"));
    titleLabel->setGeometry(43, 8, 110, 22);
    QFont font = titleLabel->font();
    font.setPixelSize(16);
    titleLabel->setFont(font);
    // Initial look only; applyAppearance replaces this style each time the selection changes.
    titleLabel->setStyleSheet(labelStyle(Qt::white, sideBarColor()));

    rightButton = new SwitchButton(
        QRect(120, 8, 36, 18), [this](bool) { preferences_.setIsOpenPlayer(!preferences_.isOpenPlayer()); }, this);
    rightButton->setObjectName(QStringLiteral("videoDesktopSwitch"));
    rightButton->setAccessibleName(tr("Video wallpaper"));
    rightButton->setIsOpen(preferences_.isOpenPlayer());
    rightButton->hide();

    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Every later value of the open flag, from this program or the desktop player's menu.
    observeDispose = bindBool(&preferences_, &Preferences::isOpenPlayerChanged, rightButton, &SwitchButton::setIsOpen);
}

void LeftMenuCell::setTitle(const QString& title) {
    titleLabel->setText(title);
    setAccessibleName(title);
}

void LeftMenuCell::setSelected(bool selected) {
    isSelected_ = selected;
    update();
    applyAppearance();
    QAccessible::State changed;
    // Marks which state changed, not its value; screen readers read the new value through the
    // traits set in the constructor.
    changed.selected = true;
    announceAccessibleState(this, changed);
}

void LeftMenuCell::applyAppearance() {
    titleLabel->setStyleSheet(isSelected_ ? labelStyle(titleSelectedColor, labelSelectedColor)
                                          : labelStyle(titleNormalColor, labelNormalColor));
    const std::optional<QPixmap>& icon = isSelected_ ? selectedImage : normalImage;
    // With no picture set for the current state, the icon is cleared rather than left as the other
    // one.
    imageView->setPixmap(icon ? *icon : QPixmap());
}

void LeftMenuCell::clickCellAction() {
    // In the menu bar the closure then calls select(), so a click on a selected cell toggles it
    // off here but ends selected again.
    isSelected_ = !isSelected_;
    update();
    applyAppearance();
    if (selectedClosure)
        selectedClosure();
}

void LeftMenuCell::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), isSelected_ ? labelSelectedColor : labelNormalColor);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // Inset by one pixel so the focus frame is drawn inside the cell's own edges.
        option.rect = rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void LeftMenuCell::mousePressEvent(QMouseEvent* event) {
    event->accept();
    click_.press(event);
}

void LeftMenuCell::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // The press is recorded first; only when the release completes that press as a click does the
    // cell act.
    if (click_.release(event, this))
        clickCellAction();
}

void LeftMenuCell::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event->key())) {
        clickCellAction();
        return;
    }
    // Keys other than activation keys go to the base class, which keeps Tab and other navigation
    // working.
    QWidget::keyPressEvent(event);
}
