#pragma once
#include <QString>

#include <functional>

class QFile;
class TDirectDB;
class TExpFmt;

// What a text-file export did.
struct TTextExportResult {
    bool ok = false;
    qint64 rowsWritten = 0;    // data lines in the file (titles not counted)
    qint64 affectedRows = -1;  // a statement without a result: its row count (-1 when unknown)
    bool stopped = false;      // the stop token ended the export
    // Fixed form: values cut to their column's width or holding a line break
    // (each logged with its row and column; the export then fails).
    qint64 valuesNotFitting = 0;
    QString fileName;          // the output file, its placeholders expanded
    bool fileInPlace = false;  // every row reached the file, which took the place of any old one
};

// Writes the result of a text template's source query to a text file: an
// optional title line and one line per row, UTF-8 without a byte-order mark,
// CR LF line ends. Fields are joined by the separator ("{TAB}", "{SPACE}"
// and "{NONE}" are tokens), each enclosed in the template's enclosing text
// (doubled where a value holds it), in free form trimmed or in fixed form
// padded to the column's width in characters (the enclosing texts outside
// it); a value that does not fit is a logged error with its row and column. Every value is read
// whole as wide text; rows are streamed, one line at a time, into a file
// beside the target that takes its place when every row is in it.
//
// No windows: progress texts, log lines and the stop request travel through
// the callbacks. The source connection stays open; its cursor is closed.
class TTextFileExport
{
public:
    using LogSink = std::function<void(const QString &line)>;
    // kind 1: "Records exported so far: " + count; kind 2: the closing text.
    using ProgressSink = std::function<void(int kind, const QString &text)>;
    // Read between rows: true ends the export (the result is false; the file
    // is not put in place, an old file of that name stays as it was).
    using StopToken = std::function<bool()>;

    TTextFileExport(const TExpFmt &format, TDirectDB *source, LogSink log = {}, ProgressSink progress = {},
                    StopToken stop = {});

    TTextExportResult Run();

    // The separator a template's separator stands for: the trimmed tokens
    // "{TAB}", "{SPACE}", "{NONE}" (case-sensitive); any other text as stored.
    static QString SeparatorFor(const QString &templateSeparator);
    // `text` without characters of code 32 or lower at either end.
    static QString TrimControl(const QString &text);
    // One field of a line: the enclosing text around the value, enclosing
    // texts inside the value doubled; free form trims the value, fixed form
    // keeps it, pads it with blanks to `width` characters and adds the
    // enclosing texts outside that width. A value wider than `width` is cut
    // to it (the closing enclosing text stays) and `*cut` is set.
    static QString FormatField(const QString &value, const QString &enclose, bool fixed, int width,
                               bool *cut = nullptr);
    // Padded with blanks or cut to exactly `width` characters (a surrogate
    // pair is one character and is never split).
    static QString FitToCharacters(const QString &text, int width);
    // The column width of the fixed form: the display size, at most 2048,
    // at least the length of the name in characters.
    static int ColumnWidth(qint64 displaySize, const QString &name);
    // The name of a workbook file (.xlsx, .xlsm, .xls, .ods): a text file of
    // that name would not open as one.
    static bool IsWorkbookName(const QString &fileName);
    // "m:s.ms" of a duration in milliseconds (minutes may pass 59).
    static QString ElapsedText(qint64 milliseconds);

private:
    void Log(const QString &line) const;
    void Progress(int kind, const QString &text) const;
    bool StopRequested() const;
    int FindResultColumns();
    bool ReadColumnName(int column, QString *name, qint64 *displaySize);
    bool WriteLine(QFile &file, const QString &line);

    const TExpFmt &m_format;
    TDirectDB *m_source;
    LogSink m_log;
    ProgressSink m_progress;
    StopToken m_stop;
};
