#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringList>

// Reads a text file one line at a time. The encoding is found from the
// file's first bytes (UTF-16 either order, UTF-8 with or without its mark,
// else Latin-1); a line ends at a line feed, a carriage return right before
// it is dropped. One line may hold at most `MaxLineBytes` bytes of the file:
// a longer line is an error and ends the reading.
class TTextFileReader
{
public:
    static constexpr qint64 MaxLineBytes = 1048575;

    enum TResult {
        Line,    // a line was read
        End,     // end of the file (or it could not be opened)
        TooLong, // the line passes MaxLineBytes; nothing more is read
    };

    explicit TTextFileReader(const QString &fileName);
    bool IsOpen() const { return m_open; }
    QString FileName() const { return m_fileName; }
    QString ErrorText() const { return m_errorText; }
    // The file's size in bytes (-1 when it could not be opened).
    qint64 Size() const { return m_size; }
    // Bytes consumed so far (the mark included).
    qint64 Position() const { return m_consumed; }

    // The next line; `count` is the bytes consumed for it, line end included.
    // `hasNul` tells whether the line held a NUL character.
    TResult ReadLine(QString &line, qint64 &count, bool *hasNul = nullptr);
    // The line end the last line read ended with: "\r\n", "\n", or "" at the
    // end of the file (a record that goes on over lines keeps it as it was).
    QLatin1StringView LineEnd() const
    {
        static constexpr const char *ends[] = {"", "\r", "\n", "\r\n"};
        return QLatin1StringView(ends[m_lineEnd]);
    }
    // Reads and drops `n` lines; the byte position after them, or -1 when the
    // file ended first.
    qint64 SkipLines(int n);

private:
    enum TCoding { Latin1, Utf8, Utf16Le, Utf16Be };
    bool Fill();
    QString Decode(QByteArrayView bytes) const;

    QString m_fileName;
    QFile m_file;
    bool m_open = false;
    bool m_ended = false;
    QString m_errorText;
    qint64 m_size = -1;
    qint64 m_consumed = 0;
    TCoding m_coding = Utf8;
    int m_unit = 1;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    enum { CrEnd = 1, LfEnd = 2 };
    int m_lineEnd = 0;
};

// Splits delimited records: values apart at `delimiter`; a value that starts
// with the qualifier character runs to the matching one, a doubled qualifier
// inside it being one qualifier character, and may hold delimiters and line
// breaks. A qualifier elsewhere is an ordinary character.
class TDelimitedSplitter
{
public:
    TDelimitedSplitter(const QString &delimiter, const QString &qualifier);
    // Splits `text` into `values`; `quoted` (when given) tells for each value
    // whether it was enclosed. False when a quoted value is still open at the
    // end of the text (the caller may add the next line and split again).
    bool Split(const QString &text, QStringList &values, QList<bool> *quoted = nullptr) const;
    // The records of `lines` (each ended by the same entry of `ends`), split
    // as the import splits them: blank lines are passed over, and a line whose
    // quoted value is still open goes on with the next line, its line end
    // kept inside the value.
    QList<QStringList> SplitRecords(const QStringList &lines, const QStringList &ends) const;
    QChar Qualifier() const { return m_quote; }

private:
    QString m_delimiter;
    QChar m_quote;
};
