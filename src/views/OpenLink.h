#pragma once
#include <QUrl>

class QWidget;

// Opens a web address in the default browser; when none can be opened, says so in a message
// over `over`'s window that shows the address as text to copy.
void openLink(QWidget* over, const QUrl& url);
