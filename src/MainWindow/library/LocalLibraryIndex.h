#pragma once
#include "shared/VideoDetail.h"

#include <QObject>
#include <QSet>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class LocalVideoDBManager;

// What the window knows of the library database, without its thread ever touching the file: a
// home on a slow network disk, or the other program holding the file, would stop the window for
// seconds. Every answer comes from the rows read last; a worker reads the file (waiting while it
// is held) and hands the rows over with a queued call (changed()). Main thread only, apart from
// that worker.
class LocalLibraryIndex : public QObject {
    Q_OBJECT
public:
    explicit LocalLibraryIndex(LocalVideoDBManager& database, QObject* parent = nullptr);
    ~LocalLibraryIndex() override;

    // Asks the worker to read every row again; changed() follows once they are here. Reads asked
    // for while one runs are answered by one more read after it, never by the older rows.
    void refresh();
    // The rows last read (none before the first answer).
    const std::optional<std::vector<VideoDetail>>& rows() const { return rows_; }
    // The stored video of `sign`, from the rows last read; the first call asks for a read.
    std::optional<VideoDetail> videoWithSign(const QString& sign);
    bool contains(const QString& sign);
    // A read asked for has not come back yet.
    bool isWaiting() const { return answered_ != asked_; }

signals:
    // Rows asked for arrived (rows() holds them).
    void changed();

private:
    void work();

    LocalVideoDBManager& database_;
    std::optional<std::vector<VideoDetail>> rows_;
    QSet<QString> signs_;
    // Reads asked for and answered, counted on this thread: a read is answered by rows read
    // after it was asked.
    std::uint64_t asked_ = 0;
    std::uint64_t answered_ = 0;

    // The worker, made on the first read.
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t wanted_ = 0;  // the newest read asked for, under mutex_
    bool stopping_ = false;
};
