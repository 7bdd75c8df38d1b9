// Drags over the library list, built as the drag events Qt delivers to the list's viewport.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListView>
#include <QMimeData>

#include "MainWindow/locallibrary/ViewWithDrag.h"

namespace {

// Records what one drag across the list produced: whether each of the three events was taken, and
// what each callback was handed.
struct Answer {
    bool enter = false, move = false, drop = false;
    std::optional<QList<QUrl>> imported;  // none: never called
    std::optional<QList<QUrl>> refused;   // none: never called
};

// Builds a fresh 400x300 list for each call and sends enter, move and drop to its viewport in the
// order Qt delivers them, so one case's hooks and state never reach another.
Answer dragOver(const QList<QUrl>& urls, bool localTab) {
    QListView list;
    list.resize(400, 300);
    ViewWithDrag drag(list.viewport());
    Answer answer;
    drag.isLocalTabShown = [localTab] { return localTab; };
    drag.importVideos = [&answer](const QList<QUrl>& files) { answer.imported = files; };
    drag.refuseFiles = [&answer](const QList<QUrl>& files) { answer.refused = files; };
    QMimeData data;
    data.setUrls(urls);
    // The point (100,100) lies inside the 400x300 list, so every event lands on it.
    const QPoint at(100, 100);
    // All three actions are offered, so the handler must choose Copy itself; lines below count
    // enter and move only when it does.
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &enter);
    answer.enter = enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &move);
    answer.move = move.isAccepted() && move.dropAction() == Qt::CopyAction;
    QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &drop);
    // A drop counts on acceptance alone, with no check of its action.
    answer.drop = drop.isAccepted();
    return answer;
}

QUrl local(const char* path) {
    return QUrl::fromLocalFile(QString::fromLatin1(path));
}

}  // namespace

TEST(DropZone, TakesLocalMovAndMp4FilesOnTheLocalTabOnlyAndNamesTheOthers) {
    struct Case {
        const char* name;
        QList<QUrl> urls;
        bool localTab;
        QList<QUrl> imported;  // empty: the import is not called
        QList<QUrl> refused;   // local files of other kinds, told back; both empty: drag refused
    };
    const QUrl upper = local("/videos/Beach.MOV");
    const QUrl lower = local("/videos/city.mp4");
    const QUrl mixedCase = local("/videos/Rain.Mp4");
    const QUrl notes = local("/videos/notes.txt");
    const QUrl mkv = local("/videos/clip.mkv");
    const QUrl webm = local("/videos/clip.webm");
    // The path ends in "mp4" but has no dot, so it counts as another kind and is named back.
    const QUrl bare = local("/videos/mp4");
    // A remote address is neither imported nor named back; beside a local file it is just left
    // out.
    const QUrl site = QUrl(QStringLiteral("https://example.invalid/a.mp4"));
    const Case cases[] = {
        {"capital MOV and mp4", {upper, lower}, true, {upper, lower}, {}},
        {"mixed case", {mixedCase}, true, {mixedCase}, {}},
        {"others are named", {notes, lower, mkv}, true, {lower}, {notes, mkv}},
        {"other types only", {mkv, webm}, true, {}, {mkv, webm}},
        {"no extension", {bare}, true, {}, {bare}},
        {"web address", {QUrl(QStringLiteral("https://example.invalid/wave.mp4"))}, true, {}, {}},
        {"web address beside a file", {site, upper}, true, {upper}, {}},
        {"online or download tab", {upper, mkv}, false, {}, {}},
        {"nothing", {}, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = dragOver(c.urls, c.localTab);
        // A drag is taken when something is imported or named; for "web address" both lists are
        // empty, so all three events must be refused.
        const bool accepted = !c.imported.isEmpty() || !c.refused.isEmpty();
        EXPECT_EQ(answer.enter, accepted);
        EXPECT_EQ(answer.move, accepted);
        EXPECT_EQ(answer.drop, accepted);
        // An empty expected list becomes nullopt, so the callback must not run at all, rather than
        // run with an empty list.
        EXPECT_EQ(answer.imported, c.imported.isEmpty() ? std::nullopt : std::optional(c.imported));
        EXPECT_EQ(answer.refused, c.refused.isEmpty() ? std::nullopt : std::optional(c.refused));
    }
}
