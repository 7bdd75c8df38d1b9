#pragma once
#include <QObject>
#include <QPointer>
#include <QWidget>

// The window with the code that leads to the mobile app: made once, shown again on each request.
class QRCodeController : public QObject {
    Q_OBJECT
public:
    QRCodeController();
    ~QRCodeController() override;

    QWidget* window() const { return window_; }
    void showWindow();

private:
    QPointer<QWidget> window_;  // a dialog of the main window, which may go first
};
