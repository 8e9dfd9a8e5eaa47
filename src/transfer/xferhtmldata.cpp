/*
 * Runs one SQL statement and turns its rows into a chain of HTML page files linked to each other.
 * Publish checks the template, loads header and footer text and chooses the connection; RunOn
 * executes the statement and reads the column labels; WritePages then fills page after page from
 * the open cursor. The cursor is shared state: WriteTableRows starts on a row already fetched and
 * leaves the next page's first row fetched. FinishPage queues each completed temporary file in
 * m_finished, and PutPagesInPlace renames or deletes the queue at the end. Failures pass through
 * Fail, which keeps the reason and returns false up the chain.
 */
#include "transfer/xferhtmldata.h"

#include "transfer/statementdiagnostics.h"
#include "transfer/textfileexport.h"

#include "app/debuglog.h"
#include "app/msgmanager.h"
#include "app/textutil.h"
#include "dbaccess/directdb.h"
#include "dbaccess/odbctext.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <QFileInfo>

#include <memory>

namespace {
// Characters of a value that reach its cell; a longer value is cut.
constexpr int kMaxCellChars = 516;
const QString kPlaceholder = QStringLiteral("::DATA");
const QByteArray kCrLf("\r\n");

// Blanks, tabs, CR and LF off both ends.
QString TrimValue(const QString &value)
{
    auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    qsizetype begin = 0, end = value.size();
    while (begin < end && blank(value.at(begin)))
        ++begin;
    while (end > begin && blank(value.at(end - 1)))
        --end;
    // A value of blanks alone ends with begin equal to end, which gives an empty string.
    return value.mid(begin, end - begin);
}
} // namespace

// One page file being written under a temporary name until its own name and
// its next-page link are known.
struct TXFerHTMLData::Page {
    int number = 0;
    // Names the file to delete if the page is given up. FinishPage empties it once m_finished has
    // taken the file over.
    QString partPath;
    std::unique_ptr<QFile> file;
};

TXFerHTMLData::TXFerHTMLData(ProgressSink progress) : m_progress(std::move(progress)) {}

// Works on a copy and inserts the value once without searching the result again, so a "::DATA"
// inside the value itself stays as text. For example "<td>::data</td>" with "7" gives
// "<td>7</td>".
QString TXFerHTMLData::ReplaceData(const QString &markup, const QString &value)
{
    const qsizetype at = markup.indexOf(kPlaceholder, 0, Qt::CaseInsensitive);
    // Markup without the placeholder comes back unchanged, so the value does not appear in the
    // page at all.
    if (at < 0)
        return markup;
    QString out = markup;
    return out.replace(at, kPlaceholder.size(), value);
}

QString TXFerHTMLData::CheckTemplate(const THTMLFmt &format)
{
    // -1 passes here and later fails the limit > 0 test in WriteTableRows, which is what puts all
    // rows on one page.
    if (format.rowsPerPage == 0 || format.rowsPerPage < -1)
        return QStringLiteral("The number of records per page must be above 0, or -1 for all records on one page "
                              "(the template holds %1).")
            .arg(format.rowsPerPage);
    // The prefix is joined straight onto the folder in PagePath, so a separator in it would move
    // the pages out of the target folder.
    if (format.filePrefix.contains(QLatin1Char('/')) || format.filePrefix.contains(QLatin1String("..")))
        return QStringLiteral("The file prefix \"%1\" may not hold \"/\" or \"..\".").arg(format.filePrefix);
    return {};
}

// Returns false so that a caller can report and leave in one statement. A later call replaces the
// earlier reason.
bool TXFerHTMLData::Fail(const QString &text)
{
    m_lastError = text;
    DebugLog(text);
    return false;
}

bool TXFerHTMLData::Publish(const THTMLFmt &format, TDirectDB *connection)
{
    // The methods below read this copy, not the caller's template. The results of an earlier run
    // are cleared with it, so one object can publish repeatedly; m_finished needs no reset because
    // PutPagesInPlace empties it.
    m_format = format;
    m_lastError.clear();
    m_written.clear();
    m_columnNames.clear();
    m_rowsWritten = 0;
    m_clock.start();
    if (const QString problem = CheckTemplate(m_format); !problem.isEmpty())
        return Fail(problem);
    // Both include files are read before anything is written, so a missing
    // one leaves no half-made set of pages.
    if (!LoadInclude(m_format.headerFile, DefaultHTMLHeaderLines(), "header", &m_header)
        || !LoadInclude(m_format.footerFile, DefaultHTMLFooterLines(), "footer", &m_footer))
        return false;

    if (connection) {
        if (!connection->connected)
            return Fail(QStringLiteral("Database connection has not been established"));
        if (connection->RefuseWhenBusy())
            return Fail(TDirectDB::BusyText());
        // Both holds last until this block returns, so they cover the whole of RunOn, including
        // the closing of its cursor.
        const TConnectionBusyHold hold(connection);
        const TQuietConnectionHold quiet(connection);
        return RunOn(connection);
    }
    if (m_progress)
        m_progress(QStringLiteral("Establishing database connection."));
    // This connection lives for this call only; RunOn has closed its cursor by the time Disconnect
    // is reached, whether or not the pages were written.
    TDirectDB own(m_format.userId, m_format.password, m_format.dataSource, QString());
    if (!own.connected) {
        const QString reason = own.GetErrorListText(true).trimmed();
        return Fail(QStringLiteral("Could not connect to the data source \"%1\"").arg(m_format.dataSource)
                    + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
    }
    const bool ok = RunOn(&own);
    own.Disconnect(true);
    return ok;
}

bool TXFerHTMLData::LoadInclude(const QString &path, const QStringList &defaultLines, const char *what,
                                QByteArray *text)
{
    // The text is built by appending, so what an earlier run left must go first.
    text->clear();
    if (path.trimmed().isEmpty()) {
        for (const QString &line : defaultLines)
            *text += line.toUtf8() + kCrLf;
        return true;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("Could not find HTML %1 file %2 (%3)")
                        .arg(QLatin1String(what), path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got and reports no failure itself; without this test a partly
    // read include would pass as whole.
    if (file.error() != QFileDevice::NoError)
        return Fail(QStringLiteral("Could not read HTML %1 file %2 (%3)")
                        .arg(QLatin1String(what), path, file.errorString()));
    // The file's lines, each ended by CR LF.
    for (const QString &line : SplitTextLines(QString::fromUtf8(bytes)))
        *text += line.toUtf8() + kCrLf;
    return true;
}

// Needs a connected db. Once the statement has been executed, each way out closes the cursor, so
// the connection can run another statement afterwards.
bool TXFerHTMLData::RunOn(TDirectDB *db)
{
    const SQLHSTMT stmt = db->StatementHandle();
    const QString sql = m_format.sqlText;
    const SQLRETURN executed = ODBC_CALL(SQLExecDirectW, stmt, odbctext::Wide(sql), odbctext::WideLength(sql));
    // ODBC gives SQL_NO_DATA for an update or delete that touched no rows. That is no error here;
    // the column count below turns such a statement away.
    if (!SQL_SUCCEEDED(executed) && executed != SQL_NO_DATA) {
        // The diagnostics belong to the statement handle and a further call on it can discard
        // them, so they are read before the cursor is closed.
        const QString reason = StatementDiagnostics(stmt);
        db->CloseCursor();
        return Fail(QStringLiteral("The query could not be run: ") + reason);
    }
    SQLSMALLINT columns = 0;
    // A statement without a result set succeeds with 0 columns, so both tests are needed.
    if (!SQL_SUCCEEDED(ODBC_CALL(SQLNumResultCols, stmt, &columns)) || columns <= 0) {
        db->CloseCursor();
        return Fail(QStringLiteral("The query did not return any data"));
    }
    for (int c = 1; c <= columns; ++c) {
        SQLLEN displaySize = 0;
        QString name;
        db->GetColumnHeader(c, &displaySize, &name);
        m_columnNames << name;
    }
    // The pages are written beside the old ones and put in place together
    // when all are whole: a failed run leaves the old pages as they were.
    bool ok = WritePages(db);
    db->CloseCursor();
    // Called after a failure as well, because the pages finished before it still lie in the folder
    // as temporary files and have to be removed.
    ok = PutPagesInPlace(ok);
    if (!ok && !m_lastError.contains(QLatin1String("were left as they were")))
        m_lastError += QStringLiteral(" (the pages already in ") + PagePath(QString())
                       + QStringLiteral(" were left as they were)");
    TMessageManager::GetInstance()->SetSlot(1, m_written.join(QStringLiteral("|||")));
    return ok;
}

// An empty file name gives the folder with its closing slash, which the messages use. "/out" with
// "ap1.htm" gives "/out/ap1.htm".
QString TXFerHTMLData::PagePath(const QString &fileName) const
{
    QString folder = m_format.targetFolder.trimmed();
    if (folder.isEmpty())
        folder = QDir::currentPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + fileName;
}

// Leaves the link open on purpose: the text is ready markup from m_links that brings its own
// closing tag, which is also why it is not escaped.
QString TXFerHTMLData::LinkLine(const QString &target, const QString &text) const
{
    return QStringLiteral(" <a href=\"") + target.toHtmlEscaped() + QStringLiteral("\">") + text;
}

// QFile buffers, so success here does not prove the bytes are on disk; FinishPage flushes and
// checks again.
bool TXFerHTMLData::WriteLine(Page *page, const QString &line)
{
    const QByteArray bytes = line.toUtf8() + kCrLf;
    if (page->file->write(bytes) != bytes.size())
        return Fail(QStringLiteral("Could not write the page file ") + page->partPath + QStringLiteral(": ")
                    + page->file->errorString());
    return true;
}

// Each page is held back until the next one is filled, since its next link depends on whether that
// one is the last. With 25 rows at 10 per page, page 1 is finished once page 2 has rows left over
// and links to p2.htm; page 2 is finished once page 3 ends the result and links to pLast.htm.
bool TXFerHTMLData::WritePages(TDirectDB *db)
{
    const SQLHSTMT stmt = db->StatementHandle();
    const QString prefix = m_format.filePrefix;
    auto open = [&](int number, std::unique_ptr<Page> *out) {
        auto page = std::make_unique<Page>();
        page->number = number;
        // Numbered even for the page that will become the last, as that is not known yet. Being in
        // the target folder lets the later rename stay within one file system.
        page->partPath = PagePath(prefix + QStringLiteral("p%1.htm.part").arg(number));
        page->file = std::make_unique<QFile>(page->partPath);
        if (!page->file->open(QIODevice::WriteOnly | QIODevice::Truncate))
            return Fail(QStringLiteral("Could not create the page file ") + page->partPath + QStringLiteral(": ")
                        + page->file->errorString());
        if (page->file->write(m_header) != m_header.size())
            return Fail(QStringLiteral("Could not write the page file ") + page->partPath);
        *out = std::move(page);
        return true;
    };
    // Accepts an empty pointer, and is called after FinishPage whatever its result.
    auto discard = [](std::unique_ptr<Page> &page) {
        if (page) {
            page->file->close();
            if (!page->partPath.isEmpty()) // a finished page waits to be put in place
                QFile::remove(page->partPath);
            page.reset();
        }
    };

    // The first row is fetched here because an empty result needs a different page; otherwise the
    // row is left for WriteTableRows.
    const SQLRETURN first = ODBC_CALL(SQLFetch, stmt);
    if (!SQL_SUCCEEDED(first) && first != SQL_NO_DATA)
        return Fail(QStringLiteral("Fetching the first row failed: ") + StatementDiagnostics(stmt));
    if (first == SQL_NO_DATA) {
        std::unique_ptr<Page> page;
        if (!open(1, &page))
            return false;
        const bool ok = WriteLine(page.get(), QStringLiteral("<tr><td>Query did not return any records </td>"))
                        && WriteLine(page.get(), QStringLiteral("</tr>")) && FinishPage(page.get(), false, false, true);
        discard(page);
        return ok;
    }

    // The link texts: a text link, or an image link when an image is named.
    struct LinkForm {
        const QString *image;
        const char *text;
        const char *alt;
        const char *closing;
    };
    // The order fixes the indexes of m_links that WriteNavigation uses: 0 first, 1 previous, 2
    // next, 3 last.
    const LinkForm forms[4] = {
        {&m_format.firstPageImage, "First page </a> |", "First page", "\" border=\"0\"> </a> "},
        {&m_format.previousPageImage, "Prev page </a> |", "Prev page", "\" border=\"0\" > </a> "},
        {&m_format.nextPageImage, "Next page </a> |", "Next page", "\" border=\"0\" > </a> "},
        {&m_format.lastPageImage, "Last page </a> |", "Last page", "\" border=\"0\" > </a> "},
    };
    for (int i = 0; i < 4; ++i) {
        const LinkForm &f = forms[i];
        m_links[i] = f.image->trimmed().isEmpty()
                         ? QLatin1String(f.text)
                         : QStringLiteral("<img src=\"") + f.image->toHtmlEscaped() + QStringLiteral("\" alt=\"")
                               + QLatin1String(f.alt) + QLatin1String(f.closing);
    }

    std::unique_ptr<Page> waiting; // written, its next-page link still open
    for (int number = 1;; ++number) {
        if (m_progress)
            m_progress(QStringLiteral("Processing page number ") + QString::number(number));
        std::unique_ptr<Page> page;
        bool more = false;
        // If open fails, the table is not attempted. Pages finished earlier are not touched here;
        // they sit in m_finished until RunOn drops them.
        if (!open(number, &page) || !WriteTableRows(db, page.get(), &more)) {
            discard(page);
            discard(waiting);
            return false;
        }
        if (waiting) {
            // The page just filled is the last when no row is left over, which settles the link of
            // the one before it.
            const bool ok = FinishPage(waiting.get(), true, !more);
            discard(waiting);
            if (!ok) {
                discard(page);
                return false;
            }
        }
        if (!more) {
            const bool ok = FinishPage(page.get(), false, false);
            discard(page);
            return ok;
        }
        waiting = std::move(page);
    }
}

// Expects the cursor on a fetched row that has not been written yet. Only the label row gets its
// tr tags here; data rows take theirs from the row templates.
bool TXFerHTMLData::WriteTableRows(TDirectDB *db, Page *page, bool *more)
{
    const SQLHSTMT stmt = db->StatementHandle();
    *more = false;
    if (!WriteLine(page, QStringLiteral("<tr>")))
        return false;
    for (const QString &name : m_columnNames)
        if (!WriteLine(page, ReplaceData(m_format.headerCellTemplate, name.toHtmlEscaped())))
            return false;
    if (!WriteLine(page, QStringLiteral("</tr>")))
        return false;

    const qint64 limit = m_format.rowsPerPage;
    QString value;
    QString cells;
    // Counts within the page, so the alternation restarts on each page. The limit is tested only
    // after a successful fetch, so no page is left without rows: 20 rows at 10 per page give
    // exactly two pages.
    for (qint64 row = 1;; ++row) {
        if (limit > 0 && row > limit) {
            *more = true; // a fetched row waits for the next page
            return true;
        }
        cells.clear();
        for (int c = 1; c <= m_columnNames.size(); ++c) {
            if (!db->ReadWideText(c, kMaxCellChars, QString(), &value))
                return Fail(QStringLiteral("Reading column %1 of row %2 failed").arg(c).arg(row));
            // Alternation runs as if counted from 0: columns 1 and 3 take evenColumnTemplate,
            // column 2 takes oddColumnTemplate. Rows below do the same.
            const QString &markup = c % 2 == 1 ? m_format.evenColumnTemplate : m_format.oddColumnTemplate;
            // Escaping comes after the length cut and the trim, so an entity such as &lt; cannot
            // be split.
            cells += ReplaceData(markup, TrimValue(value).toHtmlEscaped());
        }
        const QString &rowMarkup = row % 2 == 1 ? m_format.evenRowTemplate : m_format.oddRowTemplate;
        if (!WriteLine(page, ReplaceData(rowMarkup, cells)))
            return false;
        ++m_rowsWritten;
        const SQLRETURN fetched = ODBC_CALL(SQLFetch, stmt);
        if (fetched == SQL_NO_DATA)
            return true;
        if (!SQL_SUCCEEDED(fetched))
            return Fail(QStringLiteral("Fetching the row after row %1 failed: ").arg(row)
                        + StatementDiagnostics(stmt));
    }
}

bool TXFerHTMLData::WriteNavigation(Page *page, bool hasNext, bool nextIsLast)
{
    const QString prefix = m_format.filePrefix;
    const int n = page->number;
    auto pageName = [&](int k) { return prefix + QStringLiteral("p%1.htm").arg(k); };
    const QString lastName = prefix + QStringLiteral("pLast.htm");
    if (!WriteLine(page, QStringLiteral("<tr> <td>&nbsp; </td></tr> "))
        || !WriteLine(page, QStringLiteral("<tr><td align=\"center\" colspan=\"")
                                + QString::number(m_columnNames.size()) + QStringLiteral("\"> ")))
        return false;
    // The previous page always has a numbered name, since only a page with nothing after it is
    // called pLast. Page 3 links back to p1.htm and p2.htm.
    if (n != 1
        && (!WriteLine(page, LinkLine(pageName(1), m_links[0]))
            || !WriteLine(page, LinkLine(pageName(n - 1), m_links[1]))))
        return false;
    // The last page's name is fixed in advance, so it can be linked long before that page exists.
    if (hasNext
        && (!WriteLine(page, LinkLine(nextIsLast ? lastName : pageName(n + 1), m_links[2]))
            || !WriteLine(page, LinkLine(lastName, m_links[3]))))
        return false;
    return WriteLine(page, QStringLiteral("</td></tr>"));
}

// The order matters: links, footer, flush, close, and only then the entry in m_finished, so that
// queue never holds a page whose writing failed.
bool TXFerHTMLData::FinishPage(Page *page, bool hasNext, bool nextIsLast, bool emptyResult)
{
    if (!emptyResult && !WriteNavigation(page, hasNext, nextIsLast))
        return false;
    if (page->file->write(m_footer) != m_footer.size() || !page->file->flush())
        return Fail(QStringLiteral("Could not write the page file ") + page->partPath + QStringLiteral(": ")
                    + page->file->errorString());
    page->file->close();
    // Closing can fail too, and close returns nothing, so the error state is the only sign.
    if (page->file->error() != QFileDevice::NoError)
        return Fail(QStringLiteral("Could not write the page file ") + page->partPath + QStringLiteral(": ")
                    + page->file->errorString());
    // An empty result has only its first page; a page with no page after it is the last.
    const QString fileName = hasNext || emptyResult
                                 ? m_format.filePrefix + QStringLiteral("p%1.htm").arg(page->number)
                                 : m_format.filePrefix + QStringLiteral("pLast.htm");
    // Put in place with the other pages once every page is whole.
    m_finished.append({page->partPath, PagePath(fileName)});
    // Hands the file over: with the path still set, discard would delete the finished page. The
    // messages above need the path, so it is cleared last.
    page->partPath.clear();
    return true;
}

// The clock started in Publish is read at the time of the call, so a late call reports a longer
// time.
QString TXFerHTMLData::SummaryText() const
{
    return QStringLiteral("Successfully exported %1 in %2 minutes.")
               .arg(m_rowsWritten)
               .arg(TTextFileExport::ElapsedText(m_clock.elapsed()))
           + QStringLiteral(" %1 page(s) written to %2").arg(m_written.size()).arg(PagePath(QString()));
}

bool TXFerHTMLData::PutPagesInPlace(bool ok)
{
    // Takes the queue and leaves it empty for the next run. Pages were queued in page order, so
    // m_written lists them that way, pLast at the end.
    const QList<QPair<QString, QString>> finished = std::exchange(m_finished, {});
    for (const auto &[part, path] : finished) {
        if (!ok) {
            QFile::remove(part);
            continue;
        }
        // One step: the old page is there until the new one takes its place.
        if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
            // Saved at once, because removing the file and building the message can change errno.
            const int code = errno;
            QFile::remove(part);
            ok = Fail(QStringLiteral("Could not save the page file ") + path + QStringLiteral(": ")
                      + QString::fromLocal8Bit(std::strerror(code)));
            continue;
        }
        m_written << path;
    }
    return ok;
}
