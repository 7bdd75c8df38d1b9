// The repair of a damaged library on real SQLite files: every row that a look-up by rowid still
// reads is carried, however the damage lies (random pages overwritten, the end cut off), under
// the lock every repair holds; and a repaired library waiting for its name is never lost to an
// empty one, whichever program opens the folder first.
#include "DatabaseTestSupport.h"
#include "shared/LocalVideoDBManager.h"
#include "support/DatabaseLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

using dbtest::StdoutCapture;

namespace {
constexpr qint64 kPage = 4096;

// A library of `rows` rows with descriptions of 200-3,000 characters, written in one go.
void makeLibrary(const QString& path, int rows, QRandomGenerator& random) {
    { LocalVideoDBManager place(path); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into LocalVideos (vid, sign, title, url, description, state) values (?, ?, ?, ?, ?, 1)",
                       -1, &insert, nullptr);
    for (int i = 0; i < rows; ++i) {
        const QByteArray sign = "s" + QByteArray::number(i);
        const QByteArray description(int(random.bounded(200, 3001)), char('a' + i % 26));
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_text(insert, 2, sign.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, "Title", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, "file:///videos/" + sign + ".mp4", -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, description.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The rows a look-up by rowid reads one by one, as sign and description, as the sqlite3 shell
// reads them with the schema allowed to be off (which a truncated file needs).
QStringList readableOneByOne(const QString& path, int rows) {
    QStringList out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(db, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "select * from LocalVideos where rowid = ?", -1, &select, nullptr);
    for (int rowid = 1; select && rowid <= rows; ++rowid) {
        sqlite3_bind_int(select, 1, rowid);
        if (sqlite3_step(select) == SQLITE_ROW) {
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select, 1))) + QLatin1Char(' ') +
                       QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select, 5)));
        }
        sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return out;
}

QStringList rowsOf(LocalVideoDBManager& library) {
    QStringList out;
    for (const VideoDetail& v : library.allVideos())
        out << v.sign + QLatin1Char(' ') + v.description;
    return out;
}
}  // namespace

// Pages overwritten at random (k of them; none: the last 3 pages cut off, a partial copy), many
// seeds each: the repair carries exactly the rows a look-up by rowid reads, and says so. A cut
// end leaves little to chance (and each costs the repair its longest search): fewer seeds.
TEST(LibraryRepair, CarriesEveryRowALookUpByRowidReads) {
    constexpr int kRows = 300;
    for (const int k : {0, 2, 10, 30}) {
        const quint32 seeds = k == 0 ? 5 : 15;
        int short_ = 0;
        for (quint32 seed = 1; seed <= seeds; ++seed) {
            SCOPED_TRACE(testing::Message() << "k=" << k << " seed=" << seed);
            StdoutCapture quiet;
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("Tavvel.db"));
            QRandomGenerator random(seed * 100 + quint32(k));
            ASSERT_NO_FATAL_FAILURE(makeLibrary(path, kRows, random));
            QFile file(path);
            const qint64 pages = file.size() / kPage;
            ASSERT_GT(pages, 90);
            if (k == 0) {
                ASSERT_TRUE(file.resize((pages - 3) * kPage));
            } else {
                std::set<qint64> chosen;
                while (int(chosen.size()) < k)
                    chosen.insert(random.bounded(qint64(2), pages + 1));  // the header page stays
                for (const qint64 page : chosen) {
                    QByteArray junk(kPage, Qt::Uninitialized);
                    random.fillRange(reinterpret_cast<quint32*>(junk.data()), junk.size() / 4);
                    ASSERT_TRUE(testsupport::overwriteBytes(path, (page - 1) * kPage, junk));
                }
            }
            const QStringList readable = readableOneByOne(path, kRows);
            ASSERT_LT(readable.size(), kRows);

            LocalVideoDBManager library(path);
            ASSERT_TRUE(library.setAsidePath());
            const QStringList carried = rowsOf(library);
            EXPECT_EQ(carried, readable);
            EXPECT_EQ(library.carriedRows(), int(carried.size()));  // what the alert says
            EXPECT_TRUE(library.someRowsUnread());
            short_ += carried.size() < readable.size() ? 1 : 0;
        }
        std::printf("k=%d: %d of %u libraries carried fewer rows than a look-up reads\n", k, short_, seeds);
    }
}

// The truncated file is repaired under the lock every repair holds: while another connection
// reads it, nothing is set aside; once it is done, the next start repairs it.
TEST(LibraryRepair, ATruncatedLibraryWaitsForItsReaders) {
    StdoutCapture quiet;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tavvel.db"));
    QRandomGenerator random(7);
    ASSERT_NO_FATAL_FAILURE(makeLibrary(path, 300, random));
    QFile file(path);
    ASSERT_TRUE(file.resize(file.size() - 3 * kPage));
    const QStringList readable = readableOneByOne(path, 300);
    {
        testsupport::WriteLock reader("PRAGMA writable_schema=ON; BEGIN; select count(*) from sqlite_master;", path);
        ASSERT_TRUE(reader.held);
        const LocalVideoDBManager held(path);
        EXPECT_FALSE(held.setAsidePath());
    }
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("Tavvel.db.*")}, QDir::Files), QStringList());
    LocalVideoDBManager library(path);
    ASSERT_TRUE(library.setAsidePath());
    EXPECT_EQ(rowsOf(library), readable);
    EXPECT_GT(readable.size(), 250);
}

// A kill between setting the damaged file aside and moving the fresh library in, where there are
// no hard links, leaves it waiting as "Tavvel.db.repaired". Whichever program comes first moves
// it in; it goes only when the library's name holds at least as many rows.
TEST(LibraryRepair, AWaitingRepairedLibraryIsNeverLostToAnEmptyOne) {
    const struct Case {
        const char* name;
        int named;  // rows of a library under the name; -1: none there
        bool playerFirst;
        int expected;        // rows then under the name
        bool repairedStays;  // the waiting library is kept beside it
    } cases[] = {
        {"nothing under the name, the desktop player first", -1, true, 5, false},
        {"nothing under the name, Tavvel first", -1, false, 5, false},
        {"an empty library under the name", 0, false, 5, false},
        {"as many rows under the name", 5, false, 5, false},
        {"fewer rows under the name", 2, false, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tavvel.db"));
        auto library = [](const QString& file, const char* prefix, int rows) {
            LocalVideoDBManager db(file);
            for (int i = 0; i < rows; ++i)
                db.insertVideo(dbtest::video(QString::fromLatin1(prefix) + QString::number(i), i));
        };
        if (c.named >= 0)
            library(path, "named", c.named);
        library(dir.filePath(QStringLiteral("fresh.db")), "fresh", 5);
        ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("fresh.db")), path + QStringLiteral(".repaired")));
        if (c.playerFirst) {
            LocalVideoDBManager player(path, LocalVideoDBManager::BrokenFile::leave);
            EXPECT_EQ(player.allVideos().size(), 5u);
        }
        LocalVideoDBManager tavvel(path);
        EXPECT_FALSE(tavvel.setAsidePath());
        EXPECT_EQ(int(tavvel.allVideos().size()), c.expected);
        EXPECT_EQ(QFileInfo::exists(path + QStringLiteral(".repaired")), c.repairedStays);
    }
}
