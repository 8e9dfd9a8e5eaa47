/*
 * Executes SQL files in order over one connection and logs what went wrong. Run opens the log and
 * walks the files, RunFile cuts a file into statements, and RunStatement executes one and counts
 * its outcome. They share m_progress, which the callback receives after each statement, and
 * m_stopped, which the callback's answer sets and which ends both loops. The connection is
 * borrowed and not freed here.
 */
#include "automation/scriptbatch.h"
#include "app/datetimeutil.h"
#include "app/startupsettings.h"
#include "app/textutil.h"
#include "automation/localfunctionrunner.h"
#include "dbaccess/directdb.h"
#include "query/scriptbreaker.h"
#include "results/quickfilewriter.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {
// Handed to the statement breaker and compared with what it returns, so a statement of exactly
// this text would end its file early.
const QString kEndMarker = QStringLiteral("-*-*-*-*-*-*-*-*-*-*- IT IS DONE -*-*-*-*-*-*-*-*-*-*-*-");
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

QString TScriptBatchRun::SummaryLines(const QString &elapsed, int successes, int failures)
{
    const QString rule = QString(56, QLatin1Char('-')) + kCrLf;
    return rule + QStringLiteral("Processing completed in ") + elapsed + QStringLiteral(". Success count: ")
         + QString::number(successes) + QStringLiteral(" - Failure count: ") + QString::number(failures) + kCrLf
         + rule;
}

bool TScriptBatchRun::Run(const QStringList &files, const QString &logFolder, QString *error)
{
    // Reset here and not per file: the counts add up over the whole batch, and the object can be
    // used for another run.
    m_progress = TScriptBatchProgress();
    m_progress.fileCount = int(files.size());
    m_stopped = false;
    if (!QDir().mkpath(logFolder)) {
        *error = QStringLiteral("Unable to create ") + logFolder + QStringLiteral(" for logging");
        return false;
    }
    const QDateTime start = QDateTime::currentDateTime();
    // The duration is measured from this mark; the calendar time above just names the log file.
    const qint64 startMark = MonotonicMs();
    m_logPath = QDir(logFolder).filePath(QStringLiteral("SW-") + DateTimeToStampText(start) + QStringLiteral(".txt"));
    TQuickFileWriter log(m_logPath);
    if (!log.IsOpen()) {
        *error = QStringLiteral("Unable to create ") + m_logPath;
        return false;
    }
    for (int i = 0; i < files.size() && !m_stopped; ++i) {
        m_progress.fileIndex = i;
        // The result is not needed: an unreadable file has left its line in the log, and the next
        // file follows.
        RunFile(files.at(i), &log);
    }
    // Reached after a stop as well, so an aborted run still gets its summary.
    m_elapsed = FormatElapsedMs(MonotonicMs() - startMark);
    log.Write(SummaryLines(m_elapsed, m_progress.successes, m_progress.failures));
    return true;
}

bool TScriptBatchRun::RunFile(const QString &file, TQuickFileWriter *log)
{
    m_progress.fileName = QFileInfo(file).fileName();
    TScriptBreaker breaker;
    if (!QFileInfo(file).isFile() || !breaker.OpenFile(file)) {
        log->Write(QStringLiteral("Unable to read from ") + file + kCrLf);
        return false;
    }
    m_progress.size = QFileInfo(file).size();
    m_progress.position = 0;
    int number = 0;
    for (;;) {
        // Tested before the next read, so the statement after which the stop was asked for has
        // been completed and counted.
        if (m_stopped) {
            log->Write(QStringLiteral("Operation aborted upon user's request") + kCrLf);
            return true;
        }
        const QString statement =
            breaker.ReadNextStatement(GlobalQueryTerminator, GlobalTermOnNewLine, GlobalTermIsCaseSensitive, kEndMarker);
        if (statement == kEndMarker)
            return true;
        // Counts from 1 within this file and includes blank statements, so the numbers in the log
        // follow the file.
        ++number;
        RunStatement(number, statement, log);
        m_progress.position = breaker.FilePosition();
        if (progress && !progress(m_progress))
            m_stopped = true;
    }
}

void TScriptBatchRun::RunStatement(int number, const QString &statement, TQuickFileWriter *log)
{
    // The text without comments is both tested for emptiness and executed; the log shows the
    // statement as written. A statement of nothing but comments is neither a success nor a
    // failure.
    const QString blanked = BlankCommentsOutsideQuotes(statement);
    if (TrimW(blanked).isEmpty()) {
        log->Write(QStringLiteral("Skipping record number ") + QString::number(number)
                   + QStringLiteral(". It refers to an empty string") + kCrLf);
        return;
    }
    // Without a connection each statement that is not blank counts as a failure with an empty
    // error text.
    if (m_connection && m_connection->ExecuteToLog(blanked)) {
        ++m_progress.successes;
        return;
    }
    log->Write(QStringLiteral("------------ Record # ") + QString::number(number)
               + QStringLiteral(" generated an error ------------ ") + kCrLf);
    log->Write(QStringLiteral("SQL String: ") + kCrLf + statement + kCrLf);
    log->Write(QStringLiteral("Error: ") + (m_connection ? m_connection->GetErrorListText(true) : QString()) + kCrLf
               + kCrLf);
    ++m_progress.failures;
}
