// The HTML report of the data comparison: one page per direction (or a
// tables page and one page per pair), and a two-frame page for both ways.
#include "compare/datadiff.h"

#include "app/cachefilename.h"
#include "app/textutil.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

namespace {
// Turns the comparison results into HTML text and saves it. RunReport drives one or two passes of
// WriteReport, which compares each selected pair, hands its kept rows to WritePairSummary and
// WriteRowDetails, and builds the tables page last because that page shows counts gathered on the
// way. Pages grow as string lists and are closed and saved by SaveReportFile. Failure travels
// through m_reportFailed rather than through return values, and m_secondPivot selects the suffix
// that keeps the page names of the two passes apart. Link targets are percent-encoded first and
// HTML-escaped second, so a table name cannot break the attribute it stands in.
QString Href(const QString &fileName)
{
    return TGenericDifferentiator::HtmlText(QString::fromLatin1(QUrl::toPercentEncoding(fileName)));
}

// Restores the sides when a two-way run ends, however it ends.
class SideRestorer
{
public:
    explicit SideRestorer(TGenericDifferentiator *engine) : m_engine(engine) {}
    // Undoes the exchange only when one is outstanding, so leaving the scope before the first Swap
    // changes nothing. The engine must outlive this object.
    ~SideRestorer()
    {
        if (m_swapped)
            m_engine->SwapSides();
    }
    void Swap()
    {
        m_engine->SwapSides();
        // Toggled rather than set: a second Swap brings the sides back by itself, and the
        // destructor must then not exchange them again.
        m_swapped = !m_swapped;
    }

private:
    TGenericDifferentiator *m_engine;
    bool m_swapped = false;
};
} // namespace

namespace {
// Builds the name before numbering and cleaning. For a table "db:sales.orders" and suffix "_b" the
// part up to the colon is dropped and the result is "ln_", the report name, "sales_orders" and
// "_b".
QString BaseLinkName(const QString &outputFileName, const TDFTableHolder &pair, const QString &suffix)
{
    QString table = pair.fullTableName;
    // lastIndexOf gives -1 for a missing character, so qMax picks the later of the two separators,
    // and a name with neither stays whole.
    const qsizetype cut = qMax(table.lastIndexOf(QLatin1Char('\\')), table.lastIndexOf(QLatin1Char(':')));
    if (cut >= 0)
        table = table.mid(cut + 1);
    QString report = ExtractNamePart(outputFileName);
    report.replace(QLatin1Char('.'), QLatin1Char('_'));
    table.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("ln_") + report + table + suffix;
}
} // namespace

// The name is worked out afresh on each call from the list order and the selected flags. The page
// and the links to it agree only while neither changes during a run.
QString TDataDifferentiator::GetLinkName(const TDFTableHolder &pair, const QString &suffix) const
{
    // Pairs whose names differ only where the page name cannot tell them
    // apart ("a.b" and "a_b") are numbered in list order.
    const QString base = BaseLinkName(outputFileName, pair, suffix);
    int earlier = 0;
    for (const TDFTableHolder &other : m_pairs) {
        // Compares addresses, not names: pass the element of m_pairs itself. A copy would never
        // match, the loop would run through the whole list, and the pair would count itself as an
        // earlier one.
        if (&other == &pair)
            break;
        if (other.selected && BaseLinkName(outputFileName, other, suffix) == base)
            ++earlier;
    }
    // With "a.b" and "a_b" both selected in that order, the first keeps the base name and the
    // second gets "_2".
    const QString name = earlier ? base + QLatin1Char('_') + QString::number(earlier + 1) : base;
    // One plain name inside the report's folder, whatever the table is called.
    return SafeFileName(name, QStringLiteral(".htm")).chopped(4);
}

// The result comes from m_reportFailed, which any step may set, so the values returned by
// WriteReport are not looked at here. A stop leaves the flag alone and therefore does not count as
// failure.
bool TDataDifferentiator::RunReport()
{
    BeginRun();
    m_reportFailed = false;
    if (outputFileName.trimmed().isEmpty()) {
        Fail(QStringLiteral("Output file name is blank. Cannot run report"));
        return false;
    }
    if (!PrepareOutputFile())
        return false;
    ReportStatus(QStringLiteral("Preparing test..."));
    const QString pivotA = GetPivotFileName(outputFileName, 2);
    const QString pivotB = GetPivotFileName(outputFileName, 3);
    if (bothDb) {
        // Lives until the end of this block, so the sides are back in place before FinishRun is
        // called.
        SideRestorer sides(this);
        Log(QStringLiteral("Starting DBDiff report for first pivot"));
        WriteReport(pivotA);
        // The second pass is skipped after a failure or a stop, but the frames page is still
        // written below.
        if (!m_reportFailed && !StopRequested()) {
            sides.Swap();
            m_secondPivot = true;
            Log(QStringLiteral("Starting DBDiff report for second pivot"));
            WriteReport(pivotB);
            // Reset at once, since GetLinkName suffixes and CompareTable calls of a later one-way
            // run depend on this flag.
            m_secondPivot = false;
        }
        QStringList frames;
        WriteFrameset(frames, pivotA, pivotB);
        QString error;
        if (!SaveRunPage(frames, outputFileName, &error)) {
            Fail(QStringLiteral("Unable to save report file ") + outputFileName + QStringLiteral(": ") + error);
            m_reportFailed = true;
        }
    } else {
        Log(QStringLiteral("Starting one-way DBDiff report"));
        WriteReport(outputFileName);
    }
    return FinishRun(!m_reportFailed);
}

// A failed pair or a stop ends the loop, yet the page is still saved with what was gathered so
// far. False is also returned for a stop before the first pair, without marking the report as
// failed.
bool TDataDifferentiator::WriteReport(const QString &pageFile)
{
    if (StopRequested()) {
        Log(QStringLiteral("Terminating DB Diff routine as per user's request"));
        return false;
    }
    const QString suffix = m_secondPivot ? QStringLiteral("_a") : QStringLiteral("_b");
    const QString folder = ExtractFolderPart(outputFileName);
    QStringList page, summary, details;
    // Taken by reference because the totals are stored in the list element and read back by
    // WriteTablesPage, and because GetLinkName recognises the pair by its address.
    for (TDFTableHolder &pair : m_pairs) {
        if (!pair.selected)
            continue;
        m_results.clear();
        qint64 rows = 0;
        if (!CompareTable(pair, &rows, m_secondPivot)) {
            Fail(QStringLiteral("Error occurred while comparing data for ") + pair.fullTableName + QStringLiteral(": ")
                 + m_lastError);
            m_reportFailed = true;
            break;
        }
        pair.totalRecords = rows;
        // With one page per pair the lists start over for each pair and need their own page head.
        // In a single page they keep growing, and the head comes from WriteTablesPage.
        if (generateReportInMultipleFiles) {
            summary.clear();
            details.clear();
            WriteHtmlHead(summary);
            summary << QStringLiteral("<p><img src=\"DataDiffReport.gif\"></p><p>");
        }
        WritePairSummary(pair, rows, summary, details);
        if (generateReportInMultipleFiles) {
            summary << details;
            // A page that cannot be saved does not end the loop: the remaining pairs are still
            // compared, and m_reportFailed makes the final result false.
            SaveReportFile(summary, folder + GetLinkName(pair, suffix) + QStringLiteral(".htm"));
        }
        // Tested after the summary is written, because CompareTable returns true when stopped; the
        // rows found up to then still reach the report.
        if (StopRequested()) {
            Log(QStringLiteral("Terminating DB Diff routine as per user's request"));
            break;
        }
    }
    WriteTablesPage(page);
    // The summaries of all pairs come before the details of all pairs, which is why the two are
    // collected in separate lists.
    if (!generateReportInMultipleFiles)
        page << summary << details;
    return SaveReportFile(page, pageFile) && !m_reportFailed;
}

// Appends the closing tags to the caller's list, so call it once per page and add nothing
// afterwards.
bool TDataDifferentiator::SaveReportFile(QStringList &lines, const QString &fileName)
{
    lines << QStringLiteral("</body></html>");
    QString error;
    if (SaveRunPage(lines, fileName, &error))
        return true;
    Fail(QStringLiteral("Unable to save report file ") + fileName + QStringLiteral(": ") + error);
    m_reportFailed = true;
    return false;
}

// Must run after the pairs have been compared, since the counts in the grid are read from the
// pairs. It leaves the page open; SaveReportFile closes it.
void TDataDifferentiator::WriteTablesPage(QStringList &lines)
{
    const QString suffix = m_secondPivot ? QStringLiteral("_a") : QStringLiteral("_b");
    WriteHtmlHead(lines);
    lines << QStringLiteral("<p><img src=\"DataDiffReport.gif\"></p><p>")
          << QStringLiteral("<h1>Comparing data in ") + HtmlText(nickNameA) + QStringLiteral(" with ")
                 + HtmlText(nickNameB) + QStringLiteral("</h1>")
          << QStringLiteral("<p><b>Report generated on:</b> ")
                 + HtmlText(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat))
                 + QStringLiteral("</p>");
    WritePluginNotes(lines);
    lines << QStringLiteral("<p>Tables analysed in this report:");
    if (generateReportInMultipleFiles) {
        TReportGrid grid;
        grid << QStringList{QStringLiteral("Table name"), QStringLiteral("Total records"),
                            QStringLiteral("Partially matched records"), QStringLiteral("Non-existent records")};
        for (const TDFTableHolder &pair : m_pairs) {
            if (!pair.selected)
                continue;
            // The file name is built with the same call and suffix that WriteReport uses when
            // saving the pair's page.
            grid << QStringList{QStringLiteral("<a href=\"") + Href(GetLinkName(pair, suffix) + QStringLiteral(".htm"))
                                    + QStringLiteral("\">") + HtmlText(pair.fullTableName) + QStringLiteral("</a>"),
                                QString::number(pair.totalRecords), QString::number(pair.partiallyMatched),
                                QString::number(pair.notFound)};
        }
        WriteHtmlTable(lines, grid, QStringLiteral("summary"), QStringLiteral("width=\"100%\""), QString());
    } else {
        lines << QStringLiteral("<ul>");
        for (const TDFTableHolder &pair : m_pairs) {
            // Jumps to the named anchor that WritePairSummary writes for the pair in this same
            // page.
            if (pair.selected)
                lines << QStringLiteral("<li><a href=\"#") + HtmlText(pair.fullTableName) + QStringLiteral("\">")
                             + HtmlText(pair.fullTableName) + QStringLiteral("</a>");
        }
        lines << QStringLiteral("</ul></p>");
    }
}

void TDataDifferentiator::WritePairSummary(const TDFTableHolder &pairIn, qint64 rows, QStringList &summary,
                                           QStringList &details)
{
    // The counts found here are written back to the pair for the tables page. This is valid
    // because the caller passes a non-const element of m_pairs.
    TDFTableHolder &pair = const_cast<TDFTableHolder &>(pairIn);
    const QString name = HtmlText(pair.fullTableName);
    TReportGrid grid;
    grid << QStringList{QStringLiteral("Seq. #"), QStringLiteral("Result"), QStringLiteral("Mismatch field count"),
                        QStringLiteral("Key Value")};
    qint64 partial = 0, missing = 0;
    int n = 0;
    for (const TDFResultRecord &result : m_results) {
        ++n;
        // Table name plus row number, such as "a.b3" for the third kept row, links the summary
        // line to its details block.
        const QString anchor = pair.fullTableName + QString::number(n);
        QString seq = QString::number(n);
        if (!result.details.isEmpty())
            seq += QStringLiteral(" <a href=\"#") + HtmlText(anchor) + QStringLiteral("\">[details]</a>");
        grid << QStringList{seq, ResultStatusText(result.status),
                            result.details.isEmpty() ? QStringLiteral("N/A") : QString::number(result.details.size()),
                            HtmlText(result.keyText)};
        // Called even for rows without differing columns, so that a record not found still gets
        // its lookup query shown.
        WriteRowDetails(pair, details, result, anchor);
        partial += result.status == 1 ? 1 : 0;
        missing += result.status == 2 ? 1 : 0;
    }
    pair.partiallyMatched = partial;
    pair.notFound = missing;
    summary << QStringLiteral("<table class=\"summaryMain\">") << QStringLiteral("<tr><td colspan=\"2\">")
            << QStringLiteral("<table class=\"fadingBar\" width=\"100%\"><tr><td class=\"fadingBar\">")
            << QStringLiteral("<a name=\"") + name + QStringLiteral("\">Table name</a>: ") + name
                   + QStringLiteral("</td></tr></table></td></tr>")
            << QStringLiteral("<tr><td>Total records: </td><td>") + QString::number(rows) + QStringLiteral("</td></tr>")
            << QStringLiteral("<tr><td>Number of records that partially matched: </td><td>") + QString::number(partial)
                   + QStringLiteral("</td></tr>")
            << QStringLiteral("<tr><td>Number of records not found at all: </td><td>") + QString::number(missing)
                   + QStringLiteral("</td></tr></table></p><p>");
    WriteHtmlTable(summary, grid, QStringLiteral("summary"), QStringLiteral("width=\"100%\""), QString());
    summary << QStringLiteral("</p>");
}

void TDataDifferentiator::WriteRowDetails(const TDFTableHolder &pair, QStringList &details,
                                          const TDFResultRecord &result, const QString &anchor) const
{
    const QString name = HtmlText(pair.fullTableName);
    TReportGrid query;
    // The first row of the other grids holds column titles; this one has none to show, so it is
    // left blank.
    query << QStringList{QString()};
    query << QStringList{QStringLiteral("Query required to lookup this record:<br><pre>select * \r\nfrom ")
                         + HtmlText(m_lookTableShown) + QStringLiteral("\r\nwhere ") + HtmlText(result.keyText)
                         + QStringLiteral("</pre>")};
    TReportGrid fields;
    fields << QStringList{QStringLiteral("Field #"), QStringLiteral("Field Name"),
                          QStringLiteral("Value in ") + HtmlText(nickNameA),
                          QStringLiteral("Value in ") + HtmlText(nickNameB)};
    for (const TDFDetailResultRecord &d : result.details) {
        auto shown = [&](const QString &value) {
            QString text = HtmlText(value);
            // The cut flag covers both values of the column, so the length tells which one to
            // mark: beside a value of 255 characters, one of 40 stays unmarked.
            if (d.cut && value.size() == 255)
                text += QStringLiteral(" (Truncated)");
            return text;
        };
        fields << QStringList{QString::number(d.column), HtmlText(d.name), shown(d.valueRead), shown(d.valueLookup)};
    }
    details << QStringLiteral("<p>");
    WriteHtmlTable(details, query, QStringLiteral("summaryMain"), QStringLiteral("width=\"100%\""),
                   QStringLiteral("<a name=\"") + HtmlText(anchor) + QStringLiteral("\">Details for</a>: ") + name);
    WriteHtmlTable(details, fields, QStringLiteral("summary"), QStringLiteral("width=\"100%\""), QString());
    details << QStringLiteral("<br><a href=\"#") + name + QStringLiteral("\">Go to top</a></p><hr width=95% size=1");
}
