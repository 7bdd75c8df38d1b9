#pragma once
#include <QUrl>
#include <functional>

namespace platform {
// True for an http or https address with a host: the only addresses the programs hand to the
// desktop, since pictures and links may come from the web service.
bool isWebAddress(const QUrl& url);

// Opens a web address in the default browser; anything else is refused. Returns whether the
// address was handed on. `failed` runs later, on this thread, when no browser could be opened:
// no opener at all, or `xdg-open` ended with a failure (it finds no browser, say).
bool openWebAddress(const QUrl& url, std::function<void()> failed = {});

// Where web addresses go instead of the desktop while set (a test catches them here); an empty
// one gives them back to the desktop.
void setWebAddressHandler(std::function<void(const QUrl&)> handler);
}  // namespace platform
