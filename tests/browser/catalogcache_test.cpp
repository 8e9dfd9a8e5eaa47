// The catalog cache file: its name, its document, reading it back and
// refusing what is not a catalog.
#include "browsertestsupport.h"
#include "browser/catalogcache.h"
#include "browser/objectdetails.h"

#include "app/datetimeutil.h"
#include "app/msgbox.h"
#include "boxes.h"

#include <QFile>

namespace {

// Builds a table without a connection and adds it to the collection. The type name follows from
// the type: 1 gives VIEW, while other values, such as the 6 used below, give TABLE. The fields
// pointer is left alone, so the columns count as not loaded unless the test sets it.
TDBTable *NewTable(TDBTableCollection &into, const QString &owner, const QString &name, qint8 type = 0)
{
    auto *h = new TDBTableHolder;
    h->Owner = owner;
    h->Name = name;
    h->Type = type;
    h->TypeName = type == 1 ? QStringLiteral("VIEW") : QStringLiteral("TABLE");
    auto *t = new TDBTable(nullptr, h, true);
    into.Add(t);
    return t;
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

// The two parts are made safe in different ways. In the database part a backslash path is cut to
// its last component, while "/" and "." become "_": "C:\data\shop.mdb" gives "shop_mdb", but
// "/tmp/x/db.sqlite" gives "_tmp_x_db_sqlite", hence the double underscore after "Lite". In the
// data source name "/" becomes "%2F", and of the two dots in ".." just the leading one is encoded.
TEST(CatalogCacheName, EachPartIsOneSafeComponent)
{
    const struct {
        const char *dsn, *database, *expected;
    } cases[] = {
        {"Sales", "C:\\data\\shop.mdb", "Sales_shop_mdb.catalog"},
        {"Sales", "a/b.c", "Sales_a_b_c.catalog"},
        {"Lite", "/tmp/x/db.sqlite", "Lite__tmp_x_db_sqlite.catalog"},
        // A data source name is made safe too: no "/" and no leading dot.
        {"a/b", "db", "a%2Fb_db.catalog"},
        {"..", "", "%2E._.catalog"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CatalogCache::FileName(QLatin1String(c.dsn), QLatin1String(c.database)), QLatin1String(c.expected))
            << c.dsn << " " << c.database;
    // Two parts of 300 characters would go far beyond 255 bytes, the usual limit for one file
    // name. The shortening has to leave the ".catalog" ending intact.
    const QString longName = CatalogCache::FileName(QString(300, QLatin1Char('d')), QString(300, QLatin1Char('b')));
    EXPECT_LE(longName.toUtf8().size(), 255);
    EXPECT_FALSE(longName.contains(QLatin1Char('/')));
    EXPECT_TRUE(longName.endsWith(QLatin1String(".catalog")));
}

// Age is counted in completed days and must exceed the limit. With a limit of 15, exactly 15 days
// is still valid, 16 days less one second counts as 15 and is valid too, and a full 16 days is
// expired.
TEST(CatalogCacheName, ExpiryCountsWholeDays)
{
    const QDateTime now(QDate(2024, 5, 20), QTime(12, 0));
    EXPECT_EQ(CatalogCache::AgeInDays(now.addDays(-16), now), 16);
    EXPECT_FALSE(CatalogCache::IsExpired(now.addDays(-15), now, 15));
    EXPECT_FALSE(CatalogCache::IsExpired(now.addDays(-16).addSecs(1), now, 15));
    EXPECT_TRUE(CatalogCache::IsExpired(now.addDays(-16), now, 15));
}

TEST(CatalogCacheFile, WrittenAndReadBackWithWhatWasLoaded)
{
    TestSettingsFile settings;
    const QString path = testenv::NewFolder() + QStringLiteral("/x.catalog");
    TDBTableCollection tables, extended;
    TDBProcCollection procs;
    // The owner holds a dot and the name a blank, so the lookup after loading works only if both
    // were stored as separate values.
    TDBTable *t = NewTable(tables, QStringLiteral("sales.dept"), QStringLiteral("my table"));
    // A null field list means the columns were never loaded, so the list has to be created before
    // a field is appended. The view added below keeps its null pointer.
    t->GetHolder()->fields = new QList<TDBFields *>;
    auto *field = new TDBFields;
    field->Name = QStringLiteral("b c");
    field->TypeName = QStringLiteral("varchar");
    field->oridinalPos = 2;
    t->GetHolder()->fields->append(field);
    NewTable(tables, QString(), QStringLiteral("v"), 1);
    NewTable(extended, QStringLiteral("public"), QStringLiteral("mv"), 6);
    // Single-digit parts and 15 milliseconds show the stored form: numbers without leading zeros,
    // milliseconds last, and a comma after each one.
    const QDateTime savedOn(QDate(2009, 3, 7), QTime(9, 5, 0, 15));
    QString error;
    ASSERT_TRUE(CatalogCache::Save(path, savedOn, tables, extended, procs, &error)) << error.toStdString();

    const QByteArray text = ReadAll(path);
    EXPECT_TRUE(text.contains("<TabrixCatalog>")) << text.constData();
    EXPECT_TRUE(text.contains("<savedOn>2009,3,7,9,5,0,15,</savedOn>")) << text.constData();
    EXPECT_TRUE(text.startsWith("<?xml")) << text.constData();

    // Reading goes into fresh collections, so what is found in them can only come from the file.
    TDBTableCollection tables2, extended2;
    TDBProcCollection procs2;
    CatalogCache::ReadResult read;
    ASSERT_TRUE(CatalogCache::Load(path, nullptr, tables2, extended2, procs2, &read, &error)) << error.toStdString();
    EXPECT_EQ(read.savedOn, savedOn);
    // The procedures were saved from an empty collection, and the reader reports this separately
    // from the tables.
    EXPECT_TRUE(read.proceduresEmpty);
    ASSERT_EQ(tables2.Count(), 2);
    ASSERT_EQ(extended2.Count(), 1);
    TDBTable *back = tables2.Find(QStringLiteral("sales.dept"), QStringLiteral("my table"));
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->GetHolder()->fields);
    EXPECT_EQ(FieldNames(back->GetHolder()), QStringLiteral("b c"));
    EXPECT_EQ(tables2.Get(1)->GetHolder()->Type, 1);
    EXPECT_EQ(tables2.Get(1)->GetHolder()->fields, nullptr) << "a table without columns stays unloaded";
}

// Each bad document must make Load return false, give a reason and leave the table collection
// empty. The last case is well-formed XML with the right root element and a date, so it is the
// absence of tables that gets it refused.
TEST(CatalogCacheFile, WhatIsNoCatalogIsRefused)
{
    TestSettingsFile settings;
    // Records message boxes. The count of 0 checked below shows that failures are reported through
    // the error text and not by a box.
    BoxRecorder boxes;
    const QString folder = testenv::NewFolder();
    TDBTableCollection tables, extended;
    TDBProcCollection procs;
    NewTable(tables, QStringLiteral("s"), QStringLiteral("t"));
    const QString good = folder + QStringLiteral("/good.catalog");
    // The good file is the source of the truncated case, so saving must succeed first. The error
    // pointer may be null.
    ASSERT_TRUE(CatalogCache::Save(good, QDateTime::currentDateTime(), tables, extended, procs, nullptr));
    const QByteArray whole = ReadAll(good);

    const struct {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"truncated", whole.left(whole.size() / 2)},
        {"empty", QByteArray()},
        {"not xml", QByteArray("tables tables")},
        {"no tables", QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><TabrixCatalog><savedOn>2020,1,1,0,0,0,0,"
                                 "</savedOn><procedures/></TabrixCatalog>")},
    };
    for (const auto &c : cases) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(c.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        // Closing flushes the content to disk before Load opens the same path; otherwise Load
        // could see an incomplete file.
        f.close();
        TDBTableCollection t2, e2;
        TDBProcCollection p2;
        QString error;
        EXPECT_FALSE(CatalogCache::Load(path, nullptr, t2, e2, p2, nullptr, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_EQ(t2.Count(), 0) << c.name;
    }
    EXPECT_EQ(boxes.Count(), 0);

    // An unwritable place reports why.
    QString error;
    // The parent folders don't exist, and Save is expected to fail instead of creating them.
    EXPECT_FALSE(CatalogCache::Save(folder + QStringLiteral("/missing/dir/x.catalog"), QDateTime::currentDateTime(),
                                    tables, extended, procs, &error));
    EXPECT_FALSE(error.isEmpty());
}
