#include "MainWindow/library/LocalLibraryIndex.h"

#include "shared/LocalVideoDBManager.h"

#include <chrono>

namespace {
// Between two reads that found the file held: the database's own wait already took 3 s, this
// only keeps a read that fails at once (another thread inside) from spinning.
constexpr std::chrono::milliseconds kPause(100);
}  // namespace

LocalLibraryIndex::LocalLibraryIndex(LocalVideoDBManager& database, QObject* parent)
    : QObject(parent), database_(database) {}

LocalLibraryIndex::~LocalLibraryIndex() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void LocalLibraryIndex::refresh() {
    {
        std::lock_guard lock(mutex_);
        wanted_ = ++asked_;
    }
    if (!worker_.joinable())
        worker_ = std::thread([this] { work(); });
    wake_.notify_all();
}

std::optional<VideoDetail> LocalLibraryIndex::videoWithSign(const QString& sign) {
    if (!contains(sign))
        return std::nullopt;
    for (auto it = rows_->crbegin(); it != rows_->crend(); ++it)  // the last row of a sign wins
        if (it->sign == sign)
            return *it;
    return std::nullopt;
}

bool LocalLibraryIndex::contains(const QString& sign) {
    if (!rows_ && asked_ == 0)
        refresh();
    return signs_.contains(sign);
}

void LocalLibraryIndex::work() {
    std::unique_lock lock(mutex_);
    std::uint64_t done = 0;
    for (;;) {
        wake_.wait(lock, [&] { return wanted_ != done || stopping_; });
        if (stopping_)
            return;
        const std::uint64_t reading = wanted_;
        lock.unlock();
        std::optional<std::vector<VideoDetail>> rows = database_.readAllVideos(true);
        lock.lock();
        if (stopping_)
            return;
        if (!rows) {
            wake_.wait_for(lock, kPause, [this] { return stopping_; });
            continue;  // held elsewhere: read again
        }
        done = reading;
        // Queued to the window's thread; dropped with this object if it goes first.
        QMetaObject::invokeMethod(
            this,
            [this, reading, rows = std::move(*rows)]() mutable {
                if (reading < answered_)
                    return;
                answered_ = reading;
                QSet<QString> signs;
                for (const VideoDetail& video : rows)
                    signs.insert(video.sign);
                signs_ = std::move(signs);
                rows_ = std::move(rows);
                emit changed();
            },
            Qt::QueuedConnection);
    }
}
