/*
 * Checks a ring of fixed size, the query history's capacity rules and the history files kept per
 * connection name. The file tests build their bytes by hand with entryBytes, so loading and saving
 * are held against a layout set here and not just against each other. A typical test writes bytes
 * to the path from HistoryFilePath, loads them into a history and compares its texts with an
 * expected list. Background saves have to be waited for, through WaitForSaves or the destructor,
 * before their file is read.
 */
#include "query/historian.h"

#include "app/datafolder.h"
#include "app/typedfile.h"
#include "debuglogcapture.h"
#include "settingsfixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Builds one history entry: a 4-byte length, the text, an 8-byte double and three 4-byte integers,
// in the machine's own byte order. "select 1" thus takes 4 + 8 + 8 + 12 = 32 bytes.
QByteArray entryBytes(const QByteArray &text, double ranAt, qint32 duration, qint32 rows, qint32 kind)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The length counts bytes, not characters: the text with 'é' has 20 characters but 21 bytes in
    // UTF-8.
    qint32 n = qint32(text.size());
    buffer.write(reinterpret_cast<const char *>(&n), 4);
    buffer.write(text);
    buffer.write(reinterpret_cast<const char *>(&ranAt), 8);
    buffer.write(reinterpret_cast<const char *>(&duration), 4);
    buffer.write(reinterpret_cast<const char *>(&rows), 4);
    buffer.write(reinterpret_cast<const char *>(&kind), 4);
    return buffer.data();
}

// A file that cannot be opened reads as empty, so comparing it with expected bytes fails instead
// of stopping the test.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first, as the cache folder may not exist yet. The ASSERT leaves only
// this helper; the calling test records the failure and goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Sets the text alone. The tests hand the pointer to Add and never delete it themselves.
TQueryArtifact *entry(const QString &text)
{
    auto *e = new TQueryArtifact;
    e->text = text;
    return e;
}

// An empty place becomes "<null>", so a gap shows up as a mismatch instead of a null access.
QStringList texts(const THistorian &h)
{
    QStringList out;
    for (int i = 0; i < h.Count(); ++i)
        out << (h.GetItem(i) ? h.GetItem(i)->text : QStringLiteral("<null>"));
    return out;
}

// Both ends are included: numbered(2, 51) gives 50 strings. They match the texts the tests add by
// counting up.
QStringList numbered(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QString::number(i);
    return out;
}

class HistoryFileTest : public SettingsFileTest
{
};

} // namespace

// The ring: places overwritten oldest first, positions past the places
// refused, growing keeps the order, shrinking is refused.
TEST(CircularArray, AddGetResize)
{
    TCircularArray<int> ring;
    EXPECT_EQ(ring.Slots(), 5);
    EXPECT_EQ(ring.Count(), 0);
    // Add returns 0 while a place is free and the pushed-out value once the ring is full. The
    // values start at 1, so the two cannot be confused.
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(ring.Add(i), 0);
    EXPECT_TRUE(ring.Full());
    EXPECT_EQ(ring.Add(6), 1); // the oldest comes back
    EXPECT_EQ(ring.Count(), 5);
    // Index 0 is the oldest value, wherever it is stored: after 6 replaced 1, the ring reads 2 to
    // 6.
    EXPECT_EQ(ring.Get(0), 2);
    EXPECT_EQ(ring.Get(4), 6);
    EXPECT_THROW(ring.Get(5), TCircularArrayError);

    // The ring has already overwritten a value here, so growing must carry over the logical order,
    // 2 to 6.
    ring.Resize(8);
    EXPECT_FALSE(ring.Full());
    EXPECT_EQ(ring.Count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ring.Get(i), i + 2);
    EXPECT_EQ(ring.Add(7), 0);
    EXPECT_EQ(ring.Add(8), 0);
    EXPECT_EQ(ring.Add(9), 0);
    // 7, 8 and 9 fill the three new places; the next value, 10, pushes out 2.
    EXPECT_EQ(ring.Add(10), 2);

    try {
        ring.Resize(4);
        FAIL() << "a smaller ring was accepted";
    } catch (const TCircularArrayError &e) {
        EXPECT_STREQ(e.what(), "Size of the new array must be greater than old size");
    }
    EXPECT_THROW(ring.Resize(0), TCircularArrayError);
    try {
        ring.Get(100);
    } catch (const TCircularArrayError &e) {
        EXPECT_STREQ(e.what(), "Index is greater than the array size");
    }
}

// A table of ring sizes over the history: full 50 drops the oldest, 50 grows
// to 80, 50 shrinks to 10 keeping the newest, a count below 1 is refused.
TEST(Historian, CapacityTable)
{
    // Each row adds entries, sets the capacity, then adds more; accepted is the expected result of
    // SetCapacity.
    struct Case {
        const char *name;
        int added;
        int capacity;
        int thenAdd;
        QStringList expected;
        bool accepted;
    };
    // For "80 then overwrites", 50 + 31 = 81 entries meet 80 places, so only 1 is lost. For
    // "shrink then add", 41 to 50 stay and 51 and 52 push out 41 and 42. The growing rows also
    // need a new history to hold 50 entries before any capacity is set.
    const Case cases[] = {
        {"full 50 drops oldest", 51, 50, 0, numbered(2, 51), true},
        {"50 grows to 80", 50, 80, 30, numbered(1, 80), true},
        {"80 then overwrites", 50, 80, 31, numbered(2, 81), true},
        {"50 shrinks to 10", 50, 10, 0, numbered(41, 50), true},
        {"shrink then add", 50, 10, 2, numbered(43, 52), true},
        {"shrink below five", 7, 3, 0, numbered(5, 7), true},
        {"partial shrink keeps all", 4, 10, 0, numbered(1, 4), true},
        {"zero refused", 3, 0, 0, numbered(1, 3), false},
        {"negative refused", 3, -5, 0, numbered(1, 3), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        THistorian h;
        int n = 0;
        for (int i = 0; i < c.added; ++i)
            h.Add(entry(QString::number(++n)));
        EXPECT_EQ(h.SetCapacity(c.capacity), c.accepted);
        for (int i = 0; i < c.thenAdd; ++i)
            h.Add(entry(QString::number(++n)));
        EXPECT_EQ(texts(h), c.expected);
        // Out of range, GetItem gives null where the ring's Get throws. Capacity() is the first
        // index past the last place.
        EXPECT_EQ(h.GetItem(-1), nullptr);
        EXPECT_EQ(h.GetItem(h.Capacity()), nullptr);
    }
}

// If Clear went back to a larger default, the four later entries would all stay; with three places
// kept, 1 drops out.
TEST(Historian, ClearKeepsTheCountSetting)
{
    THistorian h;
    ASSERT_TRUE(h.SetCapacity(3));
    for (int i = 1; i <= 4; ++i)
        h.Add(entry(QString::number(i)));
    h.Clear();
    EXPECT_EQ(h.Count(), 0);
    for (int i = 1; i <= 4; ++i)
        h.Add(entry(QString::number(i)));
    EXPECT_EQ(texts(h), numbered(2, 4));
}

// Three entries of 24 + N bytes load in file order and save back byte for
// byte, in the cache folder under the connection's name.
TEST_F(HistoryFileTest, ThreeEntriesRoundTrip)
{
    const QByteArray bytes = entryBytes("select 1", 46000.5, 12, 1, 0)
                             + entryBytes("update t set a = 'é'", 46000.75, 30, 4, 1)
                             + entryBytes("bad sql", 46001.125, 31, -1, 3);
    // Checks the helper before the history is judged by it: 72 + 36 = 108 bytes.
    ASSERT_EQ(bytes.size(), 3 * 24 + 8 + 21 + 7);
    const QString path = THistorian::HistoryFilePath(QStringLiteral("Sales DB"));
    EXPECT_EQ(path, GetDataFolder() + QStringLiteral("cache/Sales DB.history"));
    writeFile(path, bytes);

    THistorian h;
    ASSERT_TRUE(h.LoadFromFile(QStringLiteral("Sales DB")));
    ASSERT_EQ(h.Count(), 3);
    EXPECT_EQ(h.GetItem(0)->text, QStringLiteral("select 1"));
    EXPECT_EQ(h.GetItem(1)->text, QStringLiteral("update t set a = 'é'"));
    EXPECT_EQ(h.GetItem(1)->rows, 4);
    EXPECT_EQ(h.GetItem(1)->kind, 1);
    EXPECT_EQ(h.GetItem(2)->kind, 3);
    EXPECT_EQ(h.GetItem(2)->rows, -1);
    EXPECT_EQ(h.GetItem(2)->duration, 31);
    // The time is a day count with the time of day as its fraction, so .5 is noon.
    EXPECT_EQ(h.GetItem(0)->RanAt().time().hour(), 12);

    // With the file removed, the bytes read next can only come from the save.
    QFile::remove(path);
    ASSERT_TRUE(h.SaveToFile(QStringLiteral("Sales DB")));
    EXPECT_EQ(readFile(path), bytes);

    // In the background: the same bytes, and the destructor waits.
    QFile::remove(path);
    h.SaveInBackground(QStringLiteral("Sales DB"));
    h.WaitForSaves();
    EXPECT_EQ(readFile(path), bytes);
}

// Truncated and lying files end the load; the entries before stay.
TEST_F(HistoryFileTest, DamagedFilesKeepTheEntriesBefore)
{
    const QByteArray good = entryBytes("one", 46000, 1, 1, 0) + entryBytes("two", 46000, 2, 2, 0);
    QByteArray negative = entryBytes("x", 46000, 3, 3, 0);
    const qint32 minus = -7;
    // Overwrites just the length prefix; the text and numbers behind it stay intact.
    memcpy(negative.data(), &minus, 4);
    QByteArray tooLong = entryBytes("y", 46000, 3, 3, 0);
    const qint32 huge = 100000;
    memcpy(tooLong.data(), &huge, 4);
    const QByteArray third = entryBytes("three", 46000, 3, 3, 0);
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // The third entry has 29 bytes: left(6) keeps the length and "th", left(2) half the length.
    // The last two rows put a whole entry behind the bad one, which must not be picked up.
    const Case cases[] = {
        {"cut in the text", good + third.left(6)},
        {"cut in the numbers", good + third.left(third.size() - 2)},
        {"cut in the length", good + third.left(2)},
        {"negative length", good + negative + third},
        {"length past the end", good + tooLong + third},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(THistorian::HistoryFilePath(QStringLiteral("dmg")), c.bytes);
        THistorian h;
        // Damage is not reported as a failed load; the result is still true.
        EXPECT_TRUE(h.LoadFromFile(QStringLiteral("dmg")));
        EXPECT_EQ(texts(h), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    }
}

// More entries in the file than places: the newest stay.
TEST_F(HistoryFileTest, LongFileKeepsTheNewest)
{
    QByteArray bytes;
    for (int i = 1; i <= 7; ++i)
        bytes += entryBytes(QByteArray::number(i), 46000, i, i, 0);
    writeFile(THistorian::HistoryFilePath(QStringLiteral("long")), bytes);
    THistorian h;
    // Set before loading, so seven entries meet five places and 1 and 2 drop out.
    h.SetCapacity(5);
    ASSERT_TRUE(h.LoadFromFile(QStringLiteral("long")));
    EXPECT_EQ(texts(h), numbered(3, 7));
}

// A path-like display name stays one file inside cache/.
TEST_F(HistoryFileTest, PathLikeNamesStayInTheCacheFolder)
{
    const QString cache = QDir(GetDataFolder() + QStringLiteral("cache")).absolutePath();
    for (const QString &name : {QStringLiteral("/tmp/x/db.sqlite"), QStringLiteral("../../evil"),
                                QStringLiteral("C:\\data\\my.db"), QStringLiteral("..")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = THistorian::HistoryFilePath(name);
        // A separator left in the name would put the file into another folder than cache.
        EXPECT_EQ(QFileInfo(path).absolutePath(), cache);
        THistorian h;
        h.Add(entry(QStringLiteral("select 1")));
        ASSERT_TRUE(h.SaveToFile(name));
        EXPECT_TRUE(QFileInfo::exists(path));
        THistorian back;
        ASSERT_TRUE(back.LoadFromFile(name));
        EXPECT_EQ(texts(back), QStringList{QStringLiteral("select 1")});
    }
}

// A save that cannot replace the file keeps the old one and says so in the
// debug log; "yes" (not exactly "Yes") neither reads nor writes.
TEST_F(HistoryFileTest, FailedSaveAndPersistSetting)
{
    DebugLogCapture log;
    const QString path = THistorian::HistoryFilePath(QStringLiteral("locked"));
    const QByteArray old = entryBytes("old", 46000, 1, 1, 0);
    writeFile(path, old);
    THistorian h;
    h.Add(entry(QStringLiteral("new")));
    // Root may write despite folder permissions, so this part would prove nothing there.
    if (geteuid() != 0) {
        // A folder that takes no new file: nothing is replaced.
        const QString folder = QFileInfo(path).absolutePath();
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const bool saved = h.SaveToFile(QStringLiteral("locked"));
        // Restored before the checks, because the next part creates files in the same folder.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(saved);
        EXPECT_EQ(readFile(path), old);
    }
    // A folder standing where the file belongs cannot be replaced.
    const QString blocked = THistorian::HistoryFilePath(QStringLiteral("blocked"));
    // Creating "inside" turns the history path itself into a folder that is not empty.
    writeFile(blocked + QStringLiteral("/inside"), old);
    EXPECT_FALSE(h.SaveToFile(QStringLiteral("blocked")));
    EXPECT_EQ(readFile(blocked + QStringLiteral("/inside")), old);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Unable to create file."))
                || log.Text().contains(QStringLiteral("Could not overwrite history file.")));

    WriteMainSection(QStringLiteral("PersistHistoricQueries=yes\n"));
    EXPECT_FALSE(THistorian::Persisting());
    THistorian off;
    // With persisting off, a load succeeds but brings nothing, although the file holds an entry; a
    // save returns false.
    ASSERT_TRUE(off.LoadFromFile(QStringLiteral("locked")));
    EXPECT_EQ(off.Count(), 0);
    off.Add(entry(QStringLiteral("not written")));
    EXPECT_FALSE(off.SaveToFile(QStringLiteral("locked")));
    off.SaveInBackground(QStringLiteral("other"));
    off.WaitForSaves();
    EXPECT_EQ(readFile(path), old);
    EXPECT_FALSE(QFileInfo::exists(THistorian::HistoryFilePath(QStringLiteral("other"))));
}

// Saves asked one after another are written in that order: the file ends
// with the last state, also when the history is destroyed at once.
TEST_F(HistoryFileTest, BackgroundSavesRunInOrder)
{
    const QString path = THistorian::HistoryFilePath(QStringLiteral("order"));
    {
        THistorian h;
        // Save number i should hold the entries 1 to i, so an older save finishing last would
        // leave a shorter list.
        for (int i = 1; i <= 20; ++i) {
            h.Add(entry(QString::number(i)));
            h.SaveInBackground(QStringLiteral("order"));
        }
    } // the destructor waits for the saves
    THistorian back;
    ASSERT_TRUE(back.LoadFromFile(QStringLiteral("order")));
    EXPECT_EQ(texts(back), numbered(1, 20));
}
