// Table drags between query windows (the private MIME data, the start rules,
// the export hand-over) and files dropped from the shell.
#include "browsersupport.h"
#include "browser/tabledrag.h"

#include <QMimeData>

// Follows a table or file from the start of a drag to what the drop sets off. EncodeTableDrag
// packs window, owner and name as separate values, along with a quoted text for plain text
// targets, and DecodeTableDrag unpacks them. PrepareTableExport turns those values and two
// connections into a request that the caller passes to its hook, while ImportDroppedFiles chooses
// a hook by itself from each file's extension. Refusals are reported in message boxes, which a
// BoxRecorder collects. Real connections are needed only by the export test.
TEST(TableDrag, TheMimeDataCarriesWindowOwnerAndName)
{
    const TTableDragData sent{QStringLiteral("window 1"), QStringLiteral("sales.dept"), QStringLiteral("x\"; drop --")};
    std::unique_ptr<QMimeData> mime(EncodeTableDrag(sent));
    ASSERT_TRUE(mime->hasFormat(TableDragMimeType()));
    TTableDragData got;
    ASSERT_TRUE(DecodeTableDrag(mime.get(), &got));
    EXPECT_EQ(got.sourceWindow, sent.sourceWindow);
    EXPECT_EQ(got.owner, sent.owner);
    EXPECT_EQ(got.name, sent.name);

    QMimeData other;
    other.setText(QStringLiteral("select 1"));
    EXPECT_FALSE(DecodeTableDrag(&other, &got));
    QMimeData damaged;
    // The format name is right but two bytes cannot hold the three strings, so having the format
    // is not enough for a successful decode.
    damaged.setData(TableDragMimeType(), QByteArray("\x01\x00", 2));
    EXPECT_FALSE(DecodeTableDrag(&damaged, &got));
    EXPECT_FALSE(DecodeTableDrag(nullptr, &got));
    // The three failed calls left the earlier result alone; the output is written only on success.
    EXPECT_EQ(got.name, sent.name);

    EXPECT_FALSE(MayStartTableDrag(0));
    // The limit itself does not count yet: 1000 is refused and 1001 is the first value accepted.
    EXPECT_FALSE(MayStartTableDrag(1000));
    EXPECT_TRUE(MayStartTableDrag(1001));
    // From the same start, a move of 19 across and 10 down is still too short, while 20 across and
    // 10 down is enough.
    EXPECT_FALSE(TableDragDistanceReached(QPoint(10, 10), QPoint(29, 20)));
    EXPECT_TRUE(TableDragDistanceReached(QPoint(10, 10), QPoint(30, 20)));
}

TEST(TableDrag, ItsTextIsTheNameQuotedAsTheSourceQuotesIt)
{
    // This object is never connected; the two fields set below are all that the quoting in this
    // test is given to work with.
    TDirectDB quoting(nullptr, true);
    quoting.identifierQuote = QStringLiteral("\"");
    quoting.hasSchemaTerm = true;
    // Owner and name are quoted one by one and only where needed: the dot in "s.x" calls for
    // quotes, sales does not. A quote inside a name is doubled. With an empty owner there is no
    // leading dot.
    struct Case {
        const char *owner;
        const char *name;
        const char *text;
    } cases[] = {
        {"s.x", "we\"ird.na me", "\"s.x\".\"we\"\"ird.na me\""},
        {"sales", "orders", "sales.orders"},
        {"public", "orders", "public.orders"},
        {"", "a.b", "\"a.b\""},
        {"", "plain", "plain"},
    };
    for (const Case &c : cases) {
        std::unique_ptr<QMimeData> mime(
            EncodeTableDrag({QStringLiteral("w"), QString::fromUtf8(c.owner), QString::fromUtf8(c.name)}, &quoting));
        EXPECT_EQ(mime->text(), QString::fromUtf8(c.text)) << c.name;
    }
}

TEST(TableDrag, ADroppedNameStandsApartFromTheWordsAroundIt)
{
    const QString name = QStringLiteral("\"s.x\".t");
    // A blank is added only on a side where the neighbour is a letter or a double quote, as the
    // name would run into it there. Blanks, line ends, brackets, commas, '*' and ';' already
    // separate, and a null QChar stands for no neighbour at all.
    struct Case {
        QChar before;
        QChar after;
        const char *text;
    } cases[] = {
        {QChar(), QChar(), "\"s.x\".t"},
        {u'm', QChar(), " \"s.x\".t"},
        {u' ', QChar(), "\"s.x\".t"},
        {u'(', u')', "\"s.x\".t"},
        {u',', u'w', "\"s.x\".t "},
        {u'"', u'"', " \"s.x\".t "},
        {u'\n', u' ', "\"s.x\".t"},
        {u'*', u';', "\"s.x\".t"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TableDropText(name, c.before, c.after), QString::fromUtf8(c.text)) << c.text;
}

TEST(TableDrag, ADroppedTableHandsTheExportItsQueryAndConnections)
{
    TABRIX_REQUIRE_POSTGRES();
    TestSettingsFile settings;
    BoxRecorder boxes;
    FreshSqliteDb lite;
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    // "lite table" exists only on the SQLite side and shared on both, which gives one case without
    // a matching target table and one with it.
    ASSERT_EQ(lite.Exec(QStringLiteral("create table \"lite table\" (a integer)")), QString());
    ASSERT_EQ(lite.Exec(QStringLiteral("create table shared (a integer)")), QString());
    ASSERT_EQ(pg.Exec(QStringLiteral("create table shared (a integer)")), QString());
    TDirectDB source(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    TDirectDB target(nullptr, qEnvironmentVariable("TABRIX_PG_USER"), QString(), pg.Dsn(), true, false);
    ASSERT_TRUE(source.connected && target.connected);

    QList<TTableExportRequest> handed;
    // PrepareTableExport only fills in the request. Handing it on is a step of its own, done here
    // by the test.
    const TTableExportHook hook = [&](const TTableExportRequest &r) { handed << r; };
    TTableExportRequest request;
    ASSERT_TRUE(PrepareTableExport({QStringLiteral("w"), QString(), QStringLiteral("lite table")}, &source, &target, &request));
    hook(request);
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed[0].sourceQuery, QStringLiteral("select * from \"lite table\""));
    // The request holds pointers to the caller's connections, so both have to outlive it.
    EXPECT_EQ(handed[0].source, &source);
    EXPECT_EQ(handed[0].target, &target);
    // The target has no table of this name, which is no failure: the name just stays empty.
    EXPECT_EQ(handed[0].targetTable, QString());

    ASSERT_TRUE(PrepareTableExport({QStringLiteral("w"), QString(), QStringLiteral("shared")}, &source, &target, &request));
    EXPECT_EQ(request.sourceQuery, QStringLiteral("select * from \"shared\""));
    EXPECT_EQ(request.targetTable, QStringLiteral("shared"));
    EXPECT_EQ(request.name, QStringLiteral("shared"));
    EXPECT_EQ(request.owner, QString());
    // The other way round: the owner travels apart from the name, and a
    // target without owners finds the table under its name alone.
    ASSERT_TRUE(PrepareTableExport({QStringLiteral("w"), QStringLiteral("public"), QStringLiteral("shared")}, &target,
                                   &source, &request));
    EXPECT_EQ(request.owner, QStringLiteral("public"));
    EXPECT_EQ(request.name, QStringLiteral("shared"));
    EXPECT_EQ(request.targetTable, QStringLiteral("shared"));
    EXPECT_EQ(boxes.Count(), 0);

    {
        // Only the source is held, so one busy connection is enough for a refusal even though the
        // target is free.
        TConnectionBusyHold hold(&source);
        EXPECT_FALSE(PrepareTableExport({QStringLiteral("w"), QString(), QStringLiteral("shared")}, &source, &target, &request));
        EXPECT_EQ(boxes.Requests().last().text, QStringLiteral("The connection is busy running a query"));
    }
    // Comes last, as the target is of no use to the other cases after this.
    target.Disconnect(true);
    EXPECT_FALSE(PrepareTableExport({QStringLiteral("w"), QString(), QStringLiteral("shared")}, &source, &target, &request));
    EXPECT_EQ(boxes.Requests().last().text,
              QStringLiteral("No connection to a database available. Please establish a connection before importing data"));
}

TEST(TableDrag, DroppedFilesGoToTheirImportersInOrder)
{
    BoxRecorder boxes;
    const QString folder = testenv::NewFolder(QStringLiteral("drops"));
    // "a.CSV" shows that the case of an extension does not matter. The last name has 200 letters
    // and an extension, long but still below the usual limit of 255 for a file name.
    QStringList names{QStringLiteral("a.CSV"), QStringLiteral("b.pdf"), QStringLiteral("c.dbag"), QStringLiteral("d.xlsx"),
                      QString(300, QLatin1Char('n')).left(200) + QStringLiteral(".txt")};
    QList<QUrl> urls;
    for (const QString &name : names) {
        QFile f(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        urls << QUrl::fromLocalFile(f.fileName());
    }
    // Inserted in this order, the missing file and the web address end up side by side between
    // b.pdf and c.dbag. Neither leads to an import or a message box, and neither stops the files
    // after it.
    urls.insert(2, QUrl::fromLocalFile(folder + QStringLiteral("/missing.csv")));
    urls.insert(3, QUrl(QStringLiteral("https://example.invalid/e.csv")));
    QStringList calls;
    TFileDropHooks hooks;
    // Cut to six characters so that the long name can be compared as "nnnnnn"; "a.CSV" has five
    // and stays whole.
    hooks.textImport = [&](const QString &p) { calls << QStringLiteral("text ") + QFileInfo(p).fileName().left(6); };
    hooks.dataBag = [&](const QString &p) { calls << QStringLiteral("bag ") + QFileInfo(p).fileName(); };
    hooks.excelImport = [&](const QString &p) { calls << QStringLiteral("excel ") + QFileInfo(p).fileName(); };
    ImportDroppedFiles(urls, hooks);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("text a.CSV"), QStringLiteral("bag c.dbag"), QStringLiteral("excel d.xlsx"),
                                  QStringLiteral("text nnnnnn")}));
    // The one box is for b.pdf, whose extension has no importer. The files after it were imported
    // all the same, as the calls above show.
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests().first().text,
              QStringLiteral("File ") + folder + QStringLiteral("/b.pdf is not a valid DataBag file for Tabrix. You could only import a DataBag file?"));
}
