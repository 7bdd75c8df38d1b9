/*
 * A search line edit that drives a suggestions popup. Gaining focus, an empty field or an empty
 * lookup shows the search history and hot searches, while typed text asks the delegate for keyword
 * suggestions. Each request captures suggestionGeneration_ and the typed prefix, and a reply is
 * shown only while both still match and the field has focus. Up and Down move the popup's
 * selection and copy the selected row into the field. Return or a popup action runs the search,
 * which hands the text to the delegate and records it in history. The hot searches come from the
 * base-info request made at construction.
 */
#include "MainWindow/search/SearchField.h"

#include "MainWindow/search/SearchHistoryManager.h"
#include "MainWindow/search/SuggestionsWindowController.h"
#include "platform/Log.h"
#include "service/WebModel.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QShortcut>

SearchField::SearchField(WebModel& web, QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("searchField"));
    setAccessibleName(tr("Search"));
    setPlaceholderText(tr("Search"));
    // Reached by Tab, a click or Ctrl+F. The window's first focus comes from its own start,
    // which opens no popup here.
    setFocusPolicy(Qt::StrongFocus);
    // Ctrl+F works anywhere in the window. It gives focus with ShortcutFocusReason, which
    // focusInEvent treats as a new start, so the history popup opens.
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        setFocus(Qt::ShortcutFocusReason);
        selectAll();
    });

    // The QPointer makes a reply that arrives after the field is destroyed do nothing.
    QPointer<SearchField> self(this);
    web.requestBaseInfo([self](const std::optional<BaseInfoResponse>& reply) {
        if (self)
            self->addHotkeys(reply);
    });

    // Using textEdited rather than textChanged means the setText in updateFieldEditorWithSelected
    // starts no new lookup.
    connect(this, &QLineEdit::textEdited, this, &SearchField::handleTextChange);  // typed, not set by code
    connect(this, &QLineEdit::returnPressed, this, &SearchField::search);
    // editingFinished comes on Return and on loss of focus; the popup is hidden only if it was
    // ever made.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        if (suggestionWindowController_)
            suggestionWindowController_->hidePopup();
    });
}

SearchField::~SearchField() = default;

void SearchField::setMyDelegate(QObject* delegate) {
    myDelegate_ = delegate;
}

SearchFieldDelegate* SearchField::myDelegate() const {
    // The dynamic_cast yields null when the object does not implement SearchFieldDelegate, and
    // callers then skip the delegate.
    return dynamic_cast<SearchFieldDelegate*>(myDelegate_.data());
}

SuggestionsWindowController* SearchField::suggestionWindowController() {
    if (!suggestionWindowController_) {
        // The popup is made on first need, and its action signal is connected only once.
        suggestionWindowController_ = new SuggestionsWindowController(this);
        connect(suggestionWindowController_, &SuggestionsWindowController::fieldActionRequested, this,
                &SearchField::search);
    }
    return suggestionWindowController_;
}

SearchHistoryManager& SearchField::historyManager() {
    if (!historyManager_)
        historyManager_ = std::make_unique<SearchHistoryManager>();
    return *historyManager_;
}

QString SearchField::typedPrefix() const {
    // Text the user selected after the cursor counts as typed; positions are UTF-16 units.
    return text().left(hasSelectedText() ? selectionEnd() : cursorPosition());
}

void SearchField::showHistoryAndHotSearch() {
    SuggestionRows rows;
    SuggestionRow historyHeader;
    historyHeader.label = tr("Search History");
    historyHeader.detailedLabel = tr("Clear");
    historyHeader.header = true;
    QPointer<SearchField> self(this);
    // Clear empties the history and rebuilds the rows at once, so the popup shows the cleared list
    // while it stays open.
    historyHeader.action = [self] {
        if (!self)
            return;
        self->historyManager().setStoreHistory({});
        self->showHistoryAndHotSearch();
    };
    rows.append(historyHeader);
    for (const QString& term : historyManager().storeHistory())
        rows.append(SuggestionRow::normal(term));
    SuggestionRow separator;
    separator.separator = true;
    rows.append(separator);
    SuggestionRow hotHeader;
    hotHeader.label = tr("Hot Search");
    hotHeader.header = true;
    rows.append(hotHeader);
    // The hot searches stay empty until the base-info reply arrives, and never hold more than
    // kMaxRows rows.
    rows.append(hotkeys_);

    SuggestionsWindowController* popup = suggestionWindowController();
    popup->setSuggestions(rows);
    // The popup is shown only when it is hidden, so a rebuild only replaces the rows of an open
    // popup.
    if (!popup->isVisible())
        popup->showPopup(this);
}

void SearchField::updateSuggestionsFromDelegate() {
    dropPendingSuggestions();
    if (!hasFocus()) {
        showHistoryAndHotSearch();
        platform::logLine(QStringLiteral("👾failed to get field editor"));
        return;
    }
    if (text().isEmpty()) {
        showHistoryAndHotSearch();
        return;
    }
    SearchFieldDelegate* delegate = myDelegate();
    if (!delegate)
        return;
    const QString prefix = typedPrefix();
    // The generation is taken now and compared when the reply comes back.
    const quint64 generation = suggestionGeneration_;
    QPointer<SearchField> self(this);
    delegate->searchSuggestions(prefix, [self, generation, prefix](const std::optional<QStringList>& keywords) {
        if (self)
            self->receiveSuggestions(generation, prefix, keywords);
    });
}

// A reply counts only while it answers the latest request for the text now in the field, and
// the field is still being edited: an old prefix never overwrites a newer one or reopens a
// popup that was closed.
bool SearchField::isCurrent(quint64 generation, const QString& prefix) const {
    // For example, if a request for "ca" is answered after the user has typed "cat", the prefixes
    // differ and the reply is dropped.
    return generation == suggestionGeneration_ && hasFocus() && typedPrefix() == prefix;
}

void SearchField::receiveSuggestions(quint64 generation, const QString& prefix,
                                     const std::optional<QStringList>& keywords) {
    if (!isCurrent(generation, prefix))
        return;
    // A failed or empty lookup falls back to history and hot searches; hiding first lets
    // showHistoryAndHotSearch open the popup anew.
    if (!keywords || keywords->isEmpty()) {
        suggestionWindowController()->hidePopup();
        showHistoryAndHotSearch();
        return;
    }
    SuggestionRows rows;
    // mid caps the list at kMaxRows, and a shorter list passes whole.
    for (const QString& keyword : keywords->mid(0, kMaxRows))
        rows.append(SuggestionRow::normal(keyword));
    // After the current event, like every reply; the field may have moved on by then.
    QMetaObject::invokeMethod(
        this,
        [this, generation, prefix, rows] {
            // The check is repeated because the queued call runs only after the events already
            // waiting.
            if (!isCurrent(generation, prefix))
                return;
            SuggestionsWindowController* popup = suggestionWindowController();
            popup->setSuggestions(rows);
            if (!popup->isVisible())
                popup->showPopup(this);
        },
        Qt::QueuedConnection);
}

void SearchField::handleTextChange() {
    // The flag swallows exactly one edit, hiding the popup instead of looking up, and then clears
    // itself.
    if (skipNextSuggestion) {
        suggestionWindowController()->hidePopup();
        skipNextSuggestion = false;
        return;
    }
    updateSuggestionsFromDelegate();
}

void SearchField::search() {
    dropPendingSuggestions();
    // The delegate gets the text even when it is empty, but only non-empty text goes into the
    // history.
    if (SearchFieldDelegate* delegate = myDelegate())
        delegate->searchVideos(text());
    const QString term = text();
    if (!term.isEmpty())
        historyManager().addSearchHistory(term);
}

void SearchField::addHotkeys(const std::optional<BaseInfoResponse>& reply) {
    if (!reply)
        return;
    for (const QString& keyword : reply->data.hotkey) {
        // Rows are appended to any the field already holds, so a second reply only fills up to
        // kMaxRows.
        if (hotkeys_.size() >= kMaxRows)
            break;
        hotkeys_.append(SuggestionRow::normal(keyword));
    }
}

void SearchField::updateFieldEditorWithSelected() {
    const std::optional<SuggestionRow> row = suggestionWindowController()->selectedRow();
    if (!row || !row->label || !hasFocus())
        return;
    // For example, with "ca" typed and the cursor at 2, choosing "cat videos" selects "t videos",
    // so the next key replaces the completed part. When start is at or past the label's end, the
    // cursor goes to the end instead.
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const QString label = *row->label;
    setText(label);
    if (start < label.size())
        setSelection(start, int(label.size()) - start);
    else
        setCursorPosition(int(label.size()));
}

void SearchField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Coming back to the window is no new start of editing.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        showHistoryAndHotSearch();
}

void SearchField::focusOutEvent(QFocusEvent* event) {
    // Pending replies are dropped first, so none can reopen the popup after focus has gone.
    dropPendingSuggestions();
    QLineEdit::focusOutEvent(event);
    if (suggestionWindowController_)
        suggestionWindowController_->hidePopup();
}

void SearchField::keyPressEvent(QKeyEvent* event) {
    // KeypadModifier is masked off so that keypad arrows count as plain arrows.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (modifiers == Qt::NoModifier) {
            // The popup's selection moves; the field's cursor does not.
            SuggestionsWindowController* popup = suggestionWindowController();
            event->key() == Qt::Key_Up ? popup->moveUp() : popup->moveDown();
            updateFieldEditorWithSelected();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (modifiers == Qt::NoModifier) {
            SuggestionsWindowController* popup = suggestionWindowController();
            // Escape hides a visible popup; when the popup is hidden, it asks for suggestions
            // again, or for history if the field is empty.
            if (popup->isVisible()) {
                dropPendingSuggestions();
                popup->hidePopup();
            } else {
                updateSuggestionsFromDelegate();
            }
            event->accept();
            return;
        }
        break;
    case Qt::Key_Delete:
        // The keyboard's way to the history's "Clear".
        if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && suggestionWindowController()->runHeaderAction()) {
            event->accept();
            return;
        }
        break;
    default: break;
    }
    // Every other key goes to QLineEdit, which is what emits textEdited and returnPressed.
    QLineEdit::keyPressEvent(event);
}
