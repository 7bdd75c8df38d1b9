#pragma once
#include <QColor>
#include <QWidget>
#include <functional>

// The header of one library tab: a 3-pixel bar in the accent colour along its bottom edge
// while highlighted. Setting `highlight` does not repaint; the owner asks for that. To the
// keyboard and screen readers it is a page tab: Tab reaches it, Space or Return (or the
// reader's press) runs `activate`, and it reads as selected while highlighted.
class TabTitleView : public QWidget {
    Q_OBJECT
public:
    explicit TabTitleView(QWidget* parent = nullptr);

    bool highlight = false;
    std::function<void()> activate;

    // The bar's colour: the system's accent (selection) colour.
    QColor accentColor() const;
    // Sets `highlight`, repaints and tells screen readers.
    void setHighlight(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
