// The batch script run: several files on one connection, a run log of what failed.
#include "automation/scriptbatch.h"
#include "dbaccess/dbtestsupport.h"
#include "dbaccess/directdb.h"
#include "testenv.h"

#include <QDir>
#include <QFile>

namespace {
// The file object closes when it goes out of scope at the return, so the text is flushed to disk
// before the caller hands the path to a run.
QString Write(const QString &folder, const QString &name, const QByteArray &text)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

// The log's text; it is UTF-16LE without a byte-order mark.
QString ReadLog(const QString &path, QByteArray *raw = nullptr)
{
    // Opened without the Text flag, so the bytes arrive untranslated and the "\r\n" pairs the
    // tests compare against stay as they are.
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    if (raw)
        *raw = bytes;
    // The length counts 16-bit units, so 10 bytes give 5 characters. The conversion would swallow
    // a leading byte-order mark, which is why a caller that cares about one has to look at the raw
    // bytes.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
}
} // namespace

class ScriptBatch : public DriverTest
{
};

TEST_P(ScriptBatch, FilesRunInOrderAndFailuresAreLogged)
{
    const QString folder = testenv::NewFolder(QStringLiteral("batch"));
    // Three records split by GO lines. The literal 'a--b' holds a comment marker inside quotes, so
    // a comment stripper that ignores quoting would damage the insert; the third record names a
    // table that does not exist and has to fail.
    const QString first = Write(folder, "one.sql", "create table b1(id integer, t varchar(20))\r\nGO\r\n"
                                                   "insert into b1 values (1, 'a--b')\r\nGO\r\n"
                                                   "select * from missing_b\r\nGO\r\n");
    const QString comments = Write(folder, "comments.sql", "-- only a comment\r\nGO\r\n/* block */\r\nGO\r\n");
    const QString third = Write(folder, "three.sql", "insert into b1 values (3, 'x')\r\n");
    const QString gone = folder + QStringLiteral("/gone.sql");
    auto db = Open();
    ASSERT_TRUE(db->connected);
    TScriptBatchRun run(db.get());
    QString error;
    // The run reports true although one record fails and one file is absent: such failures go to
    // the log and the counters, not to the return value.
    ASSERT_TRUE(run.Run({first, gone, comments, third, third}, folder + QStringLiteral("/logs"), &error)) << error.toStdString();
    // Four successes: the create and the insert of one.sql, and the insert of three.sql twice
    // because the file is listed twice. The select from missing_b is the one failure; the
    // unreadable file and the comment-only records count as neither.
    EXPECT_EQ(run.Successes(), 4);
    EXPECT_EQ(run.Failures(), 1);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from b1 where id = 3")), QStringLiteral("2"));
    EXPECT_EQ(Scalar(QStringLiteral("select t from b1 where id = 1")), QStringLiteral("a--b"));
    QByteArray raw;
    const QString log = ReadLog(run.LogPath(), &raw);
    EXPECT_TRUE(QFileInfo(run.LogPath()).fileName().startsWith(QStringLiteral("SW-")));
    EXPECT_NE(raw.left(2), QByteArray("\xff\xfe", 2));
    // The log opens with the failed record, so the two successful ones before it leave no text.
    // The number is the record's place in its file, counted from 1.
    EXPECT_TRUE(log.startsWith(QStringLiteral("------------ Record # 3 generated an error ------------ \r\n"
                                              "SQL String: \r\nselect * from missing_b")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Unable to read from ") + gone + QStringLiteral("\r\n")));
    // Numbering starts again with each file: the two comment-only records are 1 and 2 here,
    // although one.sql has already used up three.
    EXPECT_TRUE(log.contains(QStringLiteral("Skipping record number 1. It refers to an empty string\r\n"
                                            "Skipping record number 2. It refers to an empty string\r\n")));
    EXPECT_TRUE(log.endsWith(TScriptBatchRun::SummaryLines(run.ElapsedText(), 4, 1))) << log.toStdString();
}

TEST_P(ScriptBatch, AbortAndEmptyList)
{
    const QString folder = testenv::NewFolder(QStringLiteral("batch"));
    const QString first = Write(folder, "a.sql", "create table b2(id integer)\r\nGO\r\ninsert into b2 values (1)\r\n");
    const QString second = Write(folder, "b.sql", "insert into b2 values (2)\r\n");
    auto db = Open();
    TScriptBatchRun run(db.get());
    // Returning false from the progress callback asks for the abort. The create table has run by
    // then, hence one success and an empty b2 further down.
    run.progress = [](const TScriptBatchProgress &) { return false; };
    QString error;
    ASSERT_TRUE(run.Run({first, second}, folder, &error));
    EXPECT_EQ(run.Successes(), 1);
    const QString log = ReadLog(run.LogPath());
    // One message for the whole list: the abort also drops the second file instead of being
    // reported again for it.
    EXPECT_EQ(log.count(QStringLiteral("Operation aborted upon user's request")), 1);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from b2")), QStringLiteral("0"));
    EXPECT_TRUE(log.endsWith(TScriptBatchRun::SummaryLines(run.ElapsedText(), 1, 0)));

    TScriptBatchRun empty(db.get());
    ASSERT_TRUE(empty.Run({}, folder + QStringLiteral("/e"), &error));
    // With no files the log is still written and consists of the summary alone.
    EXPECT_EQ(ReadLog(empty.LogPath()), TScriptBatchRun::SummaryLines(empty.ElapsedText(), 0, 0));
    // Spells the summary out literally, since the other checks build their expected text with
    // SummaryLines itself and would follow a changed layout unnoticed.
    EXPECT_TRUE(TScriptBatchRun::SummaryLines(QStringLiteral("5 ms"), 2, 1) ==
                QString(56, '-') + QStringLiteral("\r\nProcessing completed in 5 ms. Success count: 2 - Failure count: 1\r\n")
                    + QString(56, '-') + QStringLiteral("\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Drivers, ScriptBatch, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres), DriverName);
