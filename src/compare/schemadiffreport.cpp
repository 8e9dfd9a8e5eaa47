// The schema comparison's HTML report: pairing of the objects of A with
// those of B, the summaries, the detail texts and the pages.
#include "compare/schemadiff.h"

#include "app/cachefilename.h"
#include "app/textutil.h"
#include "catalog/dbplugin.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "dbaccess/directdb.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QUrl>

namespace {
// These texts are lookup keys passed to IsOptionSelected as the object name, not captions, so
// their spelling has to agree with the names in the selection.
const QString kTables = QStringLiteral("Tables");
const QString kViews = QStringLiteral("Views");
const QString kProcs = QStringLiteral("Stored Procedures");
const QString kExtensions = QStringLiteral("Database Specific Extensions");

// Drops the folder and turns each dot into an underscore, so "out/my.diff.htm" gives
// "my_diff_htm". The result goes into the anchors, which therefore change with the report's file
// name.
QString Stem(const QString &outputFileName)
{
    QString stem = QFileInfo(outputFileName).fileName();
    stem.replace(QLatin1Char('.'), QLatin1Char('_'));
    return stem;
}

// Falls back to the given words when no image is set. The finished cell also serves as a value:
// WhollyMatching finds a mismatch by looking for exactly this text in a row.
QString ImageCell(const QString &image, const QString &fallback)
{
    if (image.trimmed().isEmpty())
        return QStringLiteral("<center>") + fallback + QStringLiteral("</center>");
    return QStringLiteral("<center><img src=\"") + TGenericDifferentiator::HtmlText(image)
           + QStringLiteral("\"></center>");
}

// A link to a page of the report's folder.
QString PageHref(const QString &page)
{
    // Percent-encoding comes first, so that a '#' or '?' in an object's name is not read as a
    // fragment or query: "a#b.htm" becomes "a%23b.htm". The encoded form is plain ASCII, so
    // fromLatin1 loses nothing.
    return TGenericDifferentiator::HtmlText(QString::fromLatin1(QUrl::toPercentEncoding(page)));
}
} // namespace

// For report "diff.htm", owner "dbo" and table "Orders" this gives "ln_diff_htmdbo_Orders"; with a
// blank owner it gives "ln_diff_htmOrders". The same text serves the heading, the summary's link
// and the page name, so all three must get it from here.
QString TDifferentiator::GetObjectAnchor(const TDBTable *table) const
{
    const QString owner = table->GetOwner();
    return QStringLiteral("ln_") + Stem(outputFileName)
           + (owner.trimmed().isEmpty() ? QString() : owner + QLatin1Char('_')) + table->GetName();
}

// The prefix "lnp_" keeps a procedure apart from a table or view of the same owner and name, whose
// anchor starts with "ln_".
QString TDifferentiator::GetProcedureAnchor(const TDBProcs *proc) const
{
    QString anchor = QStringLiteral("lnp_") + Stem(outputFileName)
                     + (proc->Owner.trimmed().isEmpty() ? QString() : proc->Owner + QLatin1Char('_')) + proc->Name;
    // A name such as "calc;1" goes into the anchor as "calc_1".
    anchor.replace(QLatin1Char(';'), QLatin1Char('_'));
    return anchor;
}

// Each call reserves the name it returns, so a second call for the same object yields a different
// one. Callers ask once and keep the result in the page lists.
QString TDifferentiator::ObjectPageName(const QString &anchor, const QString &suffix)
{
    // One plain file name inside the report's folder whatever the object is
    // called; a second object that would get the same name (also where the
    // file system ignores letter case) is numbered.
    const QString base = SafeFileName(anchor + suffix, QStringLiteral(".htm"));
    QString name = base;
    // Numbering starts at 2: the first object gets the plain name, the next one the same name with
    // "_2" added before the extension. The number is added before SafeFileName runs, so the
    // numbered name is made safe too.
    for (int n = 2; m_pageNames.contains(name.toLower()); ++n)
        name = SafeFileName(anchor + suffix + QLatin1Char('_') + QString::number(n), QStringLiteral(".htm"));
    // Only the key is lower case; the returned name keeps its letters as they were.
    m_pageNames.insert(name.toLower());
    return name;
}

void TDifferentiator::WriteGoToTop(QStringList &lines)
{
    lines << QStringLiteral("<br><a href=\"#reportTop\">Go to top</a><br>");
}

// Callers ignore the return value and go on. The failure reaches them through m_failed, which
// WriteReport and RunReport test later.
bool TDifferentiator::SaveReportPage(const QStringList &lines, const QString &fileName)
{
    QString error;
    if (SaveRunPage(lines, fileName, &error))
        return true;
    m_failed = true;
    Fail(QStringLiteral("The report page ") + fileName + QStringLiteral(" could not be saved: ") + error);
    return false;
}

// One way, a single WriteReport fills the output file. Both ways, each direction gets a page of
// its own and the output file becomes the frameset that joins them.
bool TDifferentiator::RunReport()
{
    BeginRun();
    m_failed = false;
    if (outputFileName.isEmpty()) {
        Fail(QStringLiteral("ERROR: The output file name for DBDiff Report is NULL. Cannot continue"));
        return false;
    }
    // The null tests must come before the reads of connected, since either side may have no
    // connection yet.
    if (!ConnectionA() || !ConnectionB() || !ConnectionA()->connected || !ConnectionB()->connected) {
        Fail(QStringLiteral("Both databases must be connected before the comparison can run"));
        return false;
    }
    if (!PrepareOutputFile())
        return false;
    // Cleared once per run and not per pivot, so the pages of both directions share one set of
    // used names.
    m_pageNames.clear();
    QStringList lines;
    if (!bothDb) {
        Log(QStringLiteral("Starting one-way DBDiff report"));
        const bool ok = WriteReport(lines, false);
        // Called whatever WriteReport returned, so the lines gathered before a failure or a stop
        // are handed over as well.
        SaveReportPage(lines, outputFileName);
        // ok covers the comparison and m_failed the saving, whose return value was dropped above.
        // Both are needed for a run to count as good.
        return FinishRun(ok && !m_failed);
    }
    const QString first = GetPivotFileName(outputFileName, 2);
    const QString second = GetPivotFileName(outputFileName, 3);
    Log(QStringLiteral("Starting DBDiff report for first pivot"));
    bool ok = WriteReport(lines, false);
    SaveReportPage(lines, first);
    // The same list is used for the next page; left filled, it would repeat the first pivot's HTML
    // there.
    lines.clear();
    // After a failure the second direction is not tried. A stop does not set m_failed by way of
    // WriteReport's result, so the second pivot's own CheckStop deals with that case.
    if (!m_failed) {
        // The sides go back as they were, however the second pivot ends.
        SwapSides();
        struct SwapBack {
            TDifferentiator *engine;
            ~SwapBack()
            {
                engine->SwapSides();
                engine->m_secondPivot = false;
            }
        } swapBack{this};
        m_secondPivot = true;
        Log(QStringLiteral("Starting DBDiff report for second pivot"));
        // The call stands on the left of && so that it runs even when ok is already false; the
        // other way round it would be skipped.
        ok = WriteReport(lines, true) && ok;
        SaveReportPage(lines, second);
        lines.clear();
    }
    // swapBack has been destroyed at the end of the block above, so the frameset is written with
    // the sides in their original order.
    WriteFrameset(lines, first, second);
    SaveReportPage(lines, outputFileName);
    return FinishRun(ok && !m_failed);
}

// Builds one direction in three stages: fetch both sides, write the summaries, then write the
// details the summaries have collected. Returns false for a failure only; a stop returns true and
// leaves the lines incomplete, without the closing tags.
bool TDifferentiator::WriteReport(QStringList &lines, bool secondPivot)
{
    m_match = ImageCell(imageMatch, QStringLiteral("Matches"));
    m_mismatch = ImageCell(imageUnMatch, QStringLiteral("Does not match"));
    m_na = QStringLiteral("<center>N/A</center>");
    m_skipped = QStringLiteral("<center>Skipped</center>");
    // The suffix goes into the detail page names, so an object present on both sides gets a
    // different page in each direction.
    m_suffix = secondPivot ? QStringLiteral("_a") : QStringLiteral("_b");
    // The second pivot fetches again with the sides exchanged, so nothing of the first may remain.
    // The page lists below run parallel to A's collections by index and must be emptied together
    // with them.
    m_tablesA->DeleteAll();
    m_tablesB->DeleteAll();
    m_viewsA->DeleteAll();
    m_viewsB->DeleteAll();
    m_procsA->DeleteAll();
    m_procsB->DeleteAll();
    m_tablePages.clear();
    m_viewPages.clear();
    m_procPages.clear();
    if (CheckStop())
        return true;
    WriteHtmlHead(lines);
    lines << QStringLiteral("<img src=\"DBDiffReport.gif\"><br>")
          << QStringLiteral("<h1>Comparing ") + HtmlText(nickNameA) + QStringLiteral(" with ") + HtmlText(nickNameB)
                 + QStringLiteral("</h1>")
          << QStringLiteral("<p><b>Report generated on:</b> ")
                 + HtmlText(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat))
                 + QStringLiteral("</p>");
    WritePluginNotes(lines);

    // Ties each object type to its fetch method and messages, so the loop below handles all three
    // alike. The object member is a reference, which is sound because it is bound to the constants
    // of this file.
    struct Step {
        const QString &object;
        bool (TDifferentiator::*fetch)();
        const char *fetching, *done, *skip, *progress;
    };
    const Step steps[3] = {
        {kTables, &TDifferentiator::FetchTables, "Fetching tables from the database",
         "Done retrieving tables from the database", "Will skip retrieving tables as per user's request",
         "Finished fetching tables"},
        {kViews, &TDifferentiator::FetchViews, "Fetching views from the database",
         "Done retrieving views from the database", "Will skip retrieving views as per user's request",
         "Finished fetching views"},
        {kProcs, &TDifferentiator::FetchProcedures, "Fetching stored procedures from the database",
         "Done retrieving stored procedures from the database",
         "Will skip retrieving stored procedures as per user's request", "Finished fetching stored procedures"},
    };
    for (int i = 0; i < 3; ++i) {
        const Step &step = steps[i];
        // No option name is given here, which asks about the object type as a whole. A type that
        // is not selected leaves its collections empty after the clearing above, so it is counted
        // as 0 in the object summary.
        if (IsOptionSelected(step.object, QString())) {
            Log(QString::fromLatin1(step.fetching));
            if (!(this->*step.fetch)())
                return false;
            Log(QString::fromLatin1(step.done));
        } else {
            Log(QString::fromLatin1(step.skip));
        }
        if (CheckStop())
            return true;
        // Fetching reports steps 0 to 2; the table, view and procedure summaries go on with 3, 4
        // and 5.
        ReportProgress(i, 100, QString::fromLatin1(step.progress));
    }

    // Has to follow the fetching, because the counts are taken from the collections. It also
    // writes the "reportTop" anchor that the "Go to top" links lead to.
    WriteObjectSummary(lines);
    WriteChecksNotMade(lines);
    // The order is that of the report, and the first part to fail keeps the later ones from
    // running.
    if (!WriteTableSummary(lines) || !WriteViewSummary(lines) || !WriteProcedureSummary(lines)
        || !CompareExtensions(lines))
        return false;
    if (CheckStop())
        return true;

    lines << QStringLiteral("<br><p>Details of each individual object is given below.</p>");
    // The texts were put into diffReport by the summaries. Index i means the same object in the
    // collection and in the page list; value(i) gives an empty name where the list is shorter.
    for (int i = 0; i < m_tablesA->Count(); ++i)
        WriteObjectPage(lines, m_tablePages.value(i), &m_tablesA->Get(i)->diffReport);
    for (int i = 0; i < m_viewsA->Count(); ++i)
        WriteObjectPage(lines, m_viewPages.value(i), &m_viewsA->Get(i)->diffReport);
    for (int i = 0; i < m_procsA->Count(); ++i)
        WriteObjectPage(lines, m_procPages.value(i), &m_procsA->Get(i)->diffReport);
    // WriteObjectPage returns nothing, so a detail page that could not be saved shows up only
    // here.
    if (m_failed)
        return false;
    if (CheckStop())
        return true;
    lines << QStringLiteral("\t</body>") << QStringLiteral("</html>");
    ReportProgress(5, 100, QStringLiteral("Finished comparing ") + nickNameA + QStringLiteral(" with ") + nickNameB);
    return true;
}

// With a single file the text is appended to the main page, where the anchor in its heading is the
// link's target. With multiple files it becomes a complete page under the name the summary already
// links to.
void TDifferentiator::WriteObjectPage(QStringList &lines, const QString &page, QString *reportText)
{
    if (reportText->isEmpty())
        return; // hidden as matching, or never paired (a stop)
    if (!generateReportInMultipleFiles) {
        lines << *reportText;
        WriteGoToTop(lines);
        return;
    }
    // Without a name, the path built below would be just the folder.
    if (page.isEmpty())
        return;
    QStringList own;
    WriteHtmlHead(own);
    own << QStringLiteral("<img src=\"DBDiffReport.gif\"><br>") << *reportText << QStringLiteral("\t</body>")
        << QStringLiteral("</html>");
    SaveReportPage(own, ExtractFolderPart(outputFileName) + page);
}

void TDifferentiator::WriteObjectSummary(QStringList &lines)
{
    Log(QStringLiteral("Writing object summary"));
    lines << QStringLiteral("<br><a name=\"reportTop\"></a>")
          << QStringLiteral("<table class=\"fadingBar\" width=\"95%\" ><tr><td class=\"fadingBar\">Object "
                            "summary</td></tr></table>")
          << QStringLiteral("<table class=\"summaryMain\" width=\"95%\" cellspacing=\"0\">");
    auto row = [&](const QString &label, const QString &nick, int count) {
        lines << QStringLiteral("\t<tr><td class=\"underline\">") + label + HtmlText(nick)
                     + QStringLiteral("</td><td class=\"underline\"> <b>") + QString::number(count)
                     + QStringLiteral("</b></td></tr>");
    };
    // The counts cover the whole collection, whereas WriteTableSummary passes over entries whose
    // holder Type is not 0, so the number of tables can exceed the rows listed there.
    row(QStringLiteral("Number of tables in "), nickNameA, m_tablesA->Count());
    row(QStringLiteral("Number of tables in "), nickNameB, m_tablesB->Count());
    row(QStringLiteral("Number of views in "), nickNameA, m_viewsA->Count());
    row(QStringLiteral("Number of views in "), nickNameB, m_viewsB->Count());
    row(QStringLiteral("Number of stored procedures in "), nickNameA, m_procsA->Count());
    row(QStringLiteral("Number of stored procedures in "), nickNameB, m_procsB->Count());
    lines << QStringLiteral("</table>");
}

// Builds one sentence for each side that lacks something, and one more when the database types
// differ. The sentences are plain text; WriteChecksNotMade escapes them.
QStringList TDifferentiator::ChecksNotMade()
{
    static const QString generic = QStringLiteral("Generic ODBC");
    QStringList notMade;
    auto side = [&](TDBPlugin *plugin, const QString &nick, bool sideA) {
        // Having no plug-in and having the one with the generic alias are worded alike, but only
        // the first leaves the pointer null, so the tests below still check plugin itself.
        const bool genericOnly = !plugin || plugin->GetAlias() == generic;
        QStringList checks;
        if (!plugin || !plugin->SupportsTriggers())
            checks << QStringLiteral("triggers");
        if (!plugin || !plugin->SupportsViews())
            checks << QStringLiteral("the DDL of views");
        if (!plugin || !plugin->SupportsStoredProcedures())
            checks << QStringLiteral("the scripts of stored procedures");
        // Only asked of side A, because WriteTableSummary suggests statements for tables of A
        // alone and makes them with A's plug-in.
        if (!plugin && sideA)
            checks << QStringLiteral("the suggested CREATE TABLE statements");
        if (genericOnly && IsOptionSelected(kExtensions, QString()))
            checks << QStringLiteral("database specific extensions");
        if (checks.isEmpty())
            return;
        // The last item is taken off to be joined with "and": three checks read "x, y and z", two
        // read "x and y", and a single one stands alone.
        const QString last = checks.takeLast();
        const QString list = checks.isEmpty() ? last : checks.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
        // genericOnly is true for a null plugin, so the branch that calls GetAlias is reached only
        // with a real one.
        notMade << nick
                       + (genericOnly ? QStringLiteral(" is read through Generic ODBC (no plug-in for its database type): ")
                                      : QStringLiteral(" is read through the plug-in ") + plugin->GetAlias()
                                            + QStringLiteral(": "))
                       + list + QStringLiteral(" could not be compared.");
    };
    side(PluginA(), nickNameA, true);
    side(PluginB(), nickNameB, false);
    // The database names decide, not the aliases, so two differently named plug-ins for the same
    // database do not bring up this sentence.
    if (PluginA() && PluginB() && PluginA()->GetDBName() != PluginB()->GetDBName()
        && IsOptionSelected(kTables, QStringLiteral("Triggers")))
        notMade << QStringLiteral("Triggers could not be compared: the two databases are of different types (")
                       + PluginA()->GetAlias() + QStringLiteral(", ") + PluginB()->GetAlias() + QStringLiteral(").");
    return notMade;
}

void TDifferentiator::WriteChecksNotMade(QStringList &lines)
{
    const QStringList notMade = ChecksNotMade();
    if (notMade.isEmpty())
        return;
    lines << QStringLiteral("<br><table class=\"fadingBar\" width=\"95%\" ><tr><td class=\"fadingBar\">Checks not "
                            "made</td></tr></table>")
          << QStringLiteral("<ul class=\"checksNotMade\">");
    for (const QString &sentence : notMade)
        lines << QStringLiteral("\t<li>") + HtmlText(sentence) + QStringLiteral("</li>");
    lines << QStringLiteral("</ul>");
}

namespace {
// The first cell is the name link and is left out. Only a cell equal to the mismatch text counts,
// so a row of "Matches", "N/A" and "Skipped" still passes as matching.
bool WhollyMatching(const QStringList &row, const QString &mismatch)
{
    return !row.mid(1).contains(mismatch);
}

// The anchor is escaped just as in SummaryNameCell's link; the two must stay the same or the link
// finds no target. The word is inserted as it is, so it has to be fixed text.
QString Heading(const QString &anchor, const QString &word, const QString &name)
{
    return QStringLiteral("<hr width=\"80%\" size=\"1\" noshade align=\"left\"><h3><a name=\"")
           + TGenericDifferentiator::HtmlText(anchor) + QStringLiteral("\">") + word
           + TGenericDifferentiator::HtmlText(name) + QStringLiteral("</h3>");
}
} // namespace

// With multiple files this also reserves the page name and hands it back through page, so it may
// be called only once per object. With a single file page is left untouched, and the link points
// to the heading further down the same page.
QString TDifferentiator::SummaryNameCell(const QString &anchor, const QString &name, QString &page)
{
    if (generateReportInMultipleFiles) {
        page = ObjectPageName(anchor, m_suffix);
        return QStringLiteral("<a href=\"") + PageHref(page) + QStringLiteral("\">") + HtmlText(name)
               + QStringLiteral("</a>");
    }
    return QStringLiteral("<a href=\"#") + HtmlText(anchor) + QStringLiteral("\">") + HtmlText(name)
           + QStringLiteral("</a>");
}

// Any code other than Match and NoMatch, NotCompared included, becomes "N/A".
QString TDifferentiator::CodeCell(int code) const
{
    return code == Match ? m_match : code == NoMatch ? m_mismatch : m_na;
}

QString TDifferentiator::ScriptPair(const QString &kind, const QString &textA, const QString &textB) const
{
    return QStringLiteral("<p><h3>") + kind + QStringLiteral(" Script in ") + HtmlText(nickNameA)
           + QStringLiteral("</h3></p>") + SqlToHtml(textA) + QStringLiteral(" ") + QStringLiteral("<p><h3>") + kind
           + QStringLiteral(" Script in ") + HtmlText(nickNameB) + QStringLiteral("</h3></p>") + SqlToHtml(textB)
           + QStringLiteral("<p>&nbsp;</p>");
}

// To be called when the row and the text are complete. An object missing in B has the mismatch
// cell under "Exists" and so is never hidden.
void TDifferentiator::HideIfMatching(QStringList &row, QString &reportText, QString &page) const
{
    if (!hideMatchingEntries || !WhollyMatching(row, m_mismatch))
        return;
    // The row keeps its number of cells but loses their contents, since the caller adds it to the
    // grid in any case. The emptied report text is what makes WriteObjectPage pass over the
    // object.
    row = QStringList(row.size());
    reportText.clear();
    page.clear();
}

void TDifferentiator::WriteSummaryGrid(QStringList &lines, const TReportGrid &grid, const QString &caption)
{
    lines << QStringLiteral("<p>");
    WriteHtmlTable(lines, grid, QStringLiteral("summary"), QStringLiteral("width=\"95%\""), caption);
    lines << QStringLiteral("</p>");
    WriteGoToTop(lines);
}

// Pairs each table of A with one of B by key and fills a summary row and the table's diffReport
// side by side. A stop returns true before the grid is written; false means a catalog read failed.
bool TDifferentiator::WriteTableSummary(QStringList &lines)
{
    TReportGrid grid;
    grid << QStringList{QStringLiteral("Table Name"), QStringLiteral("Exists"), QStringLiteral("Schema"),
                        QStringLiteral("Indexes"), QStringLiteral("Triggers")};
    // B's tables by comparison key, the first of each key winning.
    QHash<QString, TDBTable *> byKey;
    // Runs backwards because insert replaces an earlier entry: with equal keys at 2 and 5, the
    // table at 2 is stored last and stays.
    for (int i = m_tablesB->Count() - 1; i >= 0; --i) {
        TDBTable *t = m_tablesB->Get(i);
        byKey.insert(TableKey(t), t);
    }
    const int count = m_tablesA->Count();
    for (int i = 0; i < count; ++i) {
        TDBTable *a = m_tablesA->Get(i);
        // Added before any way out of this pass, so that the list stays in step with m_tablesA
        // even for entries that are skipped.
        m_tablePages << QString();
        if (CheckStop())
            return true;
        if (a->holder->Type != 0)
            continue;
        const QString name = a->GetQualifiedName();
        // The loop body runs only when count is at least 1, so the division is sound. The third of
        // 8 tables reports 3 * 100 / 8 = 37.
        ReportProgress(3, (i + 1) * 100 / count, QStringLiteral("Fetching info for ") + name);
        const QString anchor = GetObjectAnchor(a);
        QStringList row(5);
        row[0] = SummaryNameCell(anchor, name, m_tablePages.last());
        Log(QString(56, QLatin1Char('-')));
        Log(QStringLiteral("Creating table summary for ") + name);
        // Assigned, not appended, and set before the comparisons, which add their findings to this
        // text.
        a->diffReport = Heading(anchor, QStringLiteral(" Table Name: "), name);
        TDBTable *b = byKey.value(TableKey(a));
        if (b) {
            row[1] = m_match;
            const int schema = CompareTableFields(a, b);
            // After a failed read the remaining comparisons are not started. NotCompared is only a
            // filler here, since the test below returns before it could be shown.
            const int indexes = m_failed ? NotCompared : CompareIndexes(a, b);
            const int triggers = m_failed ? NotCompared : CompareTriggers(a, b);
            if (m_failed)
                return false;
            row[2] = CodeCell(schema);
            row[3] = CodeCell(indexes);
            row[4] = CodeCell(triggers);
        } else {
            row[1] = m_mismatch;
            row[2] = row[3] = row[4] = m_na;
            a->diffReport += QStringLiteral("<p>This table does not exist in ") + HtmlText(nickNameB)
                             + QStringLiteral(".</p>");
            // Without a plug-in for A the suggestion is left out, and ChecksNotMade names it among
            // the checks not made.
            if (PluginA()) {
                if (!a->LoadDetails(PluginA(), false)) {
                    CatalogFailure(QStringLiteral("The details of ") + name + QStringLiteral(" in ") + nickNameA
                                       + QStringLiteral(" could not be read"),
                                   ConnectionA());
                    return false;
                }
                a->diffReport += QStringLiteral("<p>Suggested CREATE TABLE statement\n<pre>")
                                 + HtmlText(a->GetCreateTableStatements(ConnectionA(), PluginA()))
                                 + QStringLiteral("\n</pre></p>");
            }
        }
        HideIfMatching(row, a->diffReport, m_tablePages.last());
        grid << row;
    }
    WriteSummaryGrid(lines, grid, QStringLiteral("Tables summary"));
    return true;
}

// Works like WriteTableSummary, with a comparison of the view sources in place of indexes and
// triggers.
bool TDifferentiator::WriteViewSummary(QStringList &lines)
{
    TReportGrid grid;
    grid << QStringList{QStringLiteral("View Name"), QStringLiteral("Exists"), QStringLiteral("Schema"),
                        QStringLiteral("DDL")};
    QHash<QString, TDBTable *> byKey;
    for (int i = m_viewsB->Count() - 1; i >= 0; --i)
        byKey.insert(TableKey(m_viewsB->Get(i)), m_viewsB->Get(i));
    const bool compareDdl = IsOptionSelected(kViews, QStringLiteral("Compare DDL script"));
    // Has an effect only together with the DDL comparison: if that is off or a plug-in is missing,
    // the cell says "Skipped" and no scripts are shown.
    const bool showDdl = IsOptionSelected(kViews, QStringLiteral("Show DDL if doesn't match"));
    const int count = m_viewsA->Count();
    for (int i = 0; i < count; ++i) {
        TDBTable *a = m_viewsA->Get(i);
        m_viewPages << QString();
        if (CheckStop())
            return true;
        const QString name = a->GetQualifiedName();
        ReportProgress(4, (i + 1) * 100 / count, QStringLiteral("Fetching info for ") + name);
        const QString anchor = GetObjectAnchor(a);
        QStringList row(4);
        row[0] = SummaryNameCell(anchor, name, m_viewPages.last());
        a->diffReport = Heading(anchor, QStringLiteral(" View Name: "), name);
        TDBTable *b = byKey.value(TableKey(a));
        if (b) {
            row[1] = m_match;
            const int schema = CompareViewFields(a, b);
            if (m_failed)
                return false;
            row[2] = CodeCell(schema);
            if (compareDdl && PluginA() && PluginB()) {
                // Trimming keeps blank space at either end from counting as a difference; a change
                // of letter case or spacing inside the text still does.
                const QString textA = PluginA()->GetViewText(name, ConnectionA()).trimmed();
                // B's own qualified name is used, because the pair was found by key and the two
                // names need not be spelled alike.
                const QString textB = PluginB()->GetViewText(b->GetQualifiedName(), ConnectionB()).trimmed();
                row[3] = textA == textB ? m_match : m_mismatch;
                if (textA != textB && showDdl)
                    a->diffReport += ScriptPair(QStringLiteral("View"), textA, textB);
            } else {
                row[3] = m_skipped;
            }
        } else {
            row[1] = m_mismatch;
            row[2] = row[3] = m_na;
            a->diffReport += QStringLiteral("<p>This view does not exist in ") + HtmlText(nickNameB)
                             + QStringLiteral(".</p>");
        }
        HideIfMatching(row, a->diffReport, m_viewPages.last());
        grid << row;
    }
    WriteSummaryGrid(lines, grid, QStringLiteral("View Summary"));
    return true;
}

// Follows the pattern of WriteViewSummary, with parameters in place of columns.
bool TDifferentiator::WriteProcedureSummary(QStringList &lines)
{
    // Here a sentence replaces the grid. The procedure collections are empty in this case, so no
    // detail pages follow either.
    if (!IsOptionSelected(kProcs, QString())) {
        lines << QStringLiteral("Comparision skipped on user request");
        return true;
    }
    TReportGrid grid;
    grid << QStringList{QStringLiteral("Procedure Name"), QStringLiteral("Exists"), QStringLiteral("Parameters"),
                        QStringLiteral("DDL")};
    QHash<QString, TDBProcs *> byKey;
    // Backwards for the same reason as with the tables: the entry with the lowest index wins among
    // equal keys.
    for (int i = m_procsB->Count() - 1; i >= 0; --i)
        byKey.insert(ProcKey(m_procsB->Get(i)), m_procsB->Get(i));
    const bool compareDdl = IsOptionSelected(kProcs, QStringLiteral("Procedure script"));
    const bool showDdl = IsOptionSelected(kProcs, QStringLiteral("Show DDL if doesn't match"));
    const int count = m_procsA->Count();
    for (int i = 0; i < count; ++i) {
        TDBProcs *a = m_procsA->Get(i);
        // Keeps m_procPages in step with m_procsA, as WriteReport later looks up the page by the
        // procedure's index.
        m_procPages << QString();
        if (CheckStop())
            return true;
        ReportProgress(5, (i + 1) * 100 / count, QStringLiteral("Fetching info for ") + a->Name);
        const QString anchor = GetProcedureAnchor(a);
        QStringList row(4);
        row[0] = SummaryNameCell(anchor, a->Name, m_procPages.last());
        a->diffReport = Heading(anchor, QStringLiteral(" Procedure Name: "), a->Name);
        TDBProcs *b = byKey.value(ProcKey(a));
        if (b) {
            row[1] = m_match;
            const int params = CompareProcedureParameters(a, b);
            if (m_failed)
                return false;
            row[2] = CodeCell(params);
            if (compareDdl && PluginA() && PluginB()) {
                const QString textA = GetProcedureText(*a, PluginA(), ConnectionA()).trimmed();
                const QString textB = GetProcedureText(*b, PluginB(), ConnectionB()).trimmed();
                // An exact comparison of the trimmed scripts; the parameters have their own cell,
                // so one can match while the other does not.
                row[3] = textA == textB ? m_match : m_mismatch;
                if (textA != textB && showDdl)
                    a->diffReport += ScriptPair(QStringLiteral("Procedure"), textA, textB);
            } else {
                row[3] = m_skipped;
            }
        } else {
            row[1] = m_mismatch;
            row[2] = row[3] = m_na;
            a->diffReport += QStringLiteral("<p>This procedure does not exist in ") + HtmlText(nickNameB)
                             + QStringLiteral(".</p>");
        }
        HideIfMatching(row, a->diffReport, m_procPages.last());
        grid << row;
    }
    WriteSummaryGrid(lines, grid, QStringLiteral("Procedure summary"));
    return true;
}
