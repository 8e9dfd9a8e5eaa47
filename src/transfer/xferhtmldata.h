#pragma once
#include "transfer/htmlfmt.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>

class QFile;
class TDirectDB;

// Publishes the result of an HTML export template's statement as linked HTML
// pages (UTF-8, CR LF line ends). Values and column labels are written as
// text (markup characters escaped); the template's own markup goes in as it
// stands. Pages are streamed row by row: at most two page files are open at a
// time, the one whose next-page link is still to be decided and the one being
// filled.
//
// Page files: prefix + "p1.htm", prefix + "p2.htm" ... and the last one
// prefix + "pLast.htm"; a result that fits one page gives only the last; an
// empty result gives only prefix + "p1.htm".
class TXFerHTMLData
{
public:
    // Receives the progress texts ("Establishing database connection.",
    // "Processing page number N"); may be empty. Called on the thread that runs
    // Publish.
    using ProgressSink = std::function<void(const QString &text)>;

    explicit TXFerHTMLData(ProgressSink progress = {});

    // Runs a copy of the template, on `connection` when one is lent (it must
    // be connected and not busy; it is held busy for the run), else on a
    // connection of its own made from the template's data source, user and
    // password. True when the pages were written (also for an empty result);
    // false with the reason in LastError() otherwise. The written files
    // (target folder, "/", file name, joined by "|||") go to the message log's
    // slot 1.
    bool Publish(const THTMLFmt &format, TDirectDB *connection);

    QString LastError() const { return m_lastError; }
    QStringList WrittenFiles() const { return m_written; }
    // After a run that succeeded: "Successfully exported N in m:s.ms
    // minutes.", the pages written and where, as the export's summary.
    QString SummaryText() const;

    // The markup with the first "::DATA" (any letter case) replaced by
    // `value`; the markup keeps its own case. An empty markup gives "".
    static QString ReplaceData(const QString &markup, const QString &value);
    // Why a template cannot be published as it stands ("" when it can): rows
    // per page 0 or below -1, a file prefix holding "/" or "..".
    static QString CheckTemplate(const THTMLFmt &format);

private:
    struct Page;
    bool Fail(const QString &text);
    bool RunOn(TDirectDB *db);
    bool LoadInclude(const QString &path, const QStringList &defaultLines, const char *what, QByteArray *text);
    bool WritePages(TDirectDB *db);
    // Writes the header row and up to rowsPerPage rows; *more tells whether a
    // fetched row waits for the next page.
    bool WriteTableRows(TDirectDB *db, Page *page, bool *more);
    bool WriteNavigation(Page *page, bool hasNext, bool nextIsLast);
    bool FinishPage(Page *page, bool hasNext, bool nextIsLast, bool emptyResult = false);
    bool WriteLine(Page *page, const QString &line);
    // Puts every finished page in place when `ok`, else drops them all; false
    // when the run failed or a page could not be put in place.
    bool PutPagesInPlace(bool ok);
    QString PagePath(const QString &fileName) const;
    QString LinkLine(const QString &target, const QString &text) const;

    ProgressSink m_progress;
    THTMLFmt m_format;
    QStringList m_columnNames;
    QByteArray m_header;
    QByteArray m_footer;
    QString m_links[4]; // first, previous, next, last
    QStringList m_written;
    QList<QPair<QString, QString>> m_finished; // written page, its place
    qint64 m_rowsWritten = 0;
    QElapsedTimer m_clock;
    QString m_lastError;
};
