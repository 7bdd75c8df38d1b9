/*
 * Filters the drag and drop events of one widget and sorts the dropped URLs into local files with
 * an accepted extension and other local files, then hands each group to its callback. URLs that
 * are not local files fall in neither group. The drag and the drop go through the same acceptsNow
 * check, so a drop is taken only when its drag would have been.
 */
#include "MainWindow/locallibrary/ViewWithDrag.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QWidget>

// Parented to the area, so the filter dies with it. area_ is a guarded pointer, so eventFilter's
// comparison never uses a deleted widget.
ViewWithDrag::ViewWithDrag(QWidget* area) : QObject(area), area_(area) {
    setObjectName(QStringLiteral("dragView"));
    area->setAcceptDrops(true);
    area->installEventFilter(this);
}

QList<QUrl> ViewWithDrag::acceptedFiles(const QMimeData* data) const {
    QList<QUrl> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        // A web address never reaches the import, whatever its name ends with.
        if (!url.isLocalFile())
            continue;
        // suffix() is the part after the last dot, and lowering it makes "Clip.MP4" match "mp4". A
        // name without a dot has an empty suffix and is never taken.
        const QString extension = QFileInfo(url.toLocalFile()).suffix().toLower();
        if (!extension.isEmpty() && acceptTypes.contains(extension))
            files.append(url);
    }
    return files;
}

QList<QUrl> ViewWithDrag::refusedFiles(const QMimeData* data) const {
    QList<QUrl> files;
    if (!data || !data->hasUrls())
        return files;
    // A refused file is any local file not in the accepted list, so a duplicate of an accepted URL
    // is not refused.
    const QList<QUrl> taken = acceptedFiles(data);
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !taken.contains(url))
            files.append(url);
    return files;
}

bool ViewWithDrag::acceptsDraggedFiles(const QMimeData* data) const {
    return !acceptedFiles(data).isEmpty();
}

// An unset isLocalTabShown refuses every drag.
bool ViewWithDrag::acceptsNow(const QMimeData* data) const {
    // Files of other kinds are let in too, to be told at the drop that they are not taken.
    return isLocalTabShown && isLocalTabShown() && (acceptsDraggedFiles(data) || !refusedFiles(data).isEmpty());
}

bool ViewWithDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched != area_)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Both must be answered: Qt refuses the drop when the move is not accepted too.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (acceptsNow(drag->mimeData())) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        // The event is consumed whether it was accepted or not, so the viewport's own drag
        // handling never runs.
        return true;
    }
    case QEvent::DragLeave: return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!acceptsNow(drop->mimeData())) {
            drop->ignore();
            return true;
        }
        // A copy action, so the source keeps its files.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        const QList<QUrl> taken = acceptedFiles(drop->mimeData());
        const QList<QUrl> refused = refusedFiles(drop->mimeData());
        // Accepted files go to the import first, then the refused ones. A drop holding only
        // refused files is still accepted, so refuseFiles can report them.
        if (importVideos && !taken.isEmpty())
            importVideos(taken);
        if (refuseFiles && !refused.isEmpty())
            refuseFiles(refused);
        return true;
    }
    default: return false;
    }
}
