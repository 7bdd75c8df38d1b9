// The repair of a damaged library on real SQLite files: every row that a look-up by rowid still
// reads is carried, however the damage lies (random pages overwritten, the end cut off), under
// the lock every repair holds; and a repaired library waiting for its name is never lost to an
// empty one, whichever program opens the folder first.
#include "DatabaseTestSupport.h"
#include "shared/LocalVideoDBManager.h"
#include "support/DatabaseLock.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

using dbtest::StdoutCapture;

namespace {
constexpr qint64 kPage = 4096;
constexpr int kRows = 300;

// A library of 300 rows with descriptions of 200-3,000 characters, written in one go.
void makeLibrary(const QString& path, quint32 seed) {
    { LocalVideoDBManager place(path); }
    const QByteArray sql =
        "with n(i) as (select 1 union all select i + 1 from n where i < 300) "
        "insert into LocalVideos (vid, sign, description, state) select i, 's' || i, "
        "substr(hex(zeroblob(1500)), 1, 200 + (i * 7919 + " +
        QByteArray::number(seed) + " * 104729) % 2801), 1 from n";
    ASSERT_TRUE(testsupport::runSql(path, sql.constData()));
}

// The rows a look-up by rowid reads one by one, as the sqlite3 shell reads them with the schema
// allowed to be off (which a truncated file needs).
QStringList readableOneByOne(const QString& path) {
    QStringList out;
    for (int rowid = 1; rowid <= kRows; ++rowid) {
        const QByteArray sql =
            "PRAGMA writable_schema=ON; select sign || ' ' || description from LocalVideos "
            "where rowid = " +
            QByteArray::number(rowid);
        if (const std::optional<QString> row = testsupport::runSql(path, sql.constData()); row && !row->isEmpty())
            out << *row;
    }
    return out;
}
}  // namespace

// Pages overwritten at random (k of them; none: the last 3 pages cut off, a partial copy), many
// seeds each: the repair carries exactly the rows a look-up by rowid reads, and says so. A cut
// end leaves little to chance (and costs the repair its longest search): fewer seeds. It is
// read under the lock of every repair: while another connection reads it, nothing is set aside.
TEST(LibraryRepair, CarriesEveryRowALookUpByRowidReads) {
    for (const int k : {0, 2, 10, 30}) {
        const quint32 seeds = k == 0 ? 5 : 15;
        int short_ = 0;
        for (quint32 seed = 1; seed <= seeds; ++seed) {
            SCOPED_TRACE(testing::Message() << "k=" << k << " seed=" << seed);
            StdoutCapture quiet;
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("Tavvel.db"));
            ASSERT_NO_FATAL_FAILURE(makeLibrary(path, seed));
            QFile file(path);
            const qint64 pages = file.size() / kPage;
            ASSERT_GT(pages, 90);
            QRandomGenerator random(seed * 100 + quint32(k));
            std::set<qint64> chosen;
            while (int(chosen.size()) < k)
                chosen.insert(random.bounded(qint64(2), pages + 1));  // the header page stays
            for (const qint64 page : chosen) {
                QByteArray junk(kPage, Qt::Uninitialized);
                random.fillRange(reinterpret_cast<quint32*>(junk.data()), junk.size() / 4);
                ASSERT_TRUE(testsupport::overwriteBytes(path, (page - 1) * kPage, junk));
            }
            ASSERT_TRUE(k > 0 || file.resize((pages - 3) * kPage));
            const QStringList readable = readableOneByOne(path);
            ASSERT_LT(readable.size(), kRows);
            if (k == 0 && seed == 1) {
                testsupport::WriteLock reader("PRAGMA writable_schema=ON; BEGIN; select count(*) from sqlite_master;",
                                              path);
                ASSERT_TRUE(reader.held);
                EXPECT_FALSE(LocalVideoDBManager(path).setAsidePath());
            }
            LocalVideoDBManager library(path);
            ASSERT_TRUE(library.setAsidePath());
            QStringList carried;
            for (const VideoDetail& v : library.allVideos())
                carried << v.sign + QLatin1Char(' ') + v.description;
            EXPECT_EQ(carried, readable);
            EXPECT_EQ(library.carriedRows(), int(carried.size()));  // what the alert says
            EXPECT_TRUE(library.someRowsUnread());
            short_ += carried.size() < readable.size() ? 1 : 0;
        }
        std::printf("k=%d: %d of %u libraries carried fewer rows than a look-up reads\n", k, short_, seeds);
    }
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
