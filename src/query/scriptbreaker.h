#pragma once
#include <QFile>
#include <QList>
#include <QString>

#include <memory>

// Where one statement lies in a script: the 1-based position of its first
// character and its length in characters.
struct TScriptPositionHolder {
    int start = 1;
    int length = 0;
};

// Cuts a script into statements at the query terminator.
//
// In memory, Split records where each statement of a whole script lies and
// GetStatement copies one out; comments never end a statement there, since
// the search runs on a copy with comments blanked. From a file, OpenFile and
// ReadNextStatement read one statement at a time without loading the file.
//
// The terminator counts only as a whole word (the rule of the shared SQL
// helpers): "GO" never ends a statement inside "category". With `ownLine`
// it must also stand alone on its line. Quoted text gets no special
// treatment. An empty terminator never occurs.
class TScriptBreaker
{
public:
    TScriptBreaker();
    ~TScriptBreaker();
    TScriptBreaker(const TScriptBreaker &) = delete;
    TScriptBreaker &operator=(const TScriptBreaker &) = delete;

    // Replaces the positions; returns their number (at least 1: the text after
    // the last terminator is a statement even when empty). The text before a
    // terminator keeps the blanks and line break in front of it.
    int Split(const QString &script, const QString &terminator, bool ownLine, bool caseSensitive);
    // Statement `index` of the last Split, copied out of `script` (the text
    // that was split); empty when the index is out of range.
    QString GetStatement(const QString &script, int index) const;
    int Count() const { return int(m_positions.size()); }
    const QList<TScriptPositionHolder> &Positions() const { return m_positions; }

    // Whether the terminator of `termLength` characters found at the 1-based
    // `position` of `text` has only blanks and tabs between it and a line
    // break (or the start or end of `text`) on both sides.
    static bool IsAloneOnLine(const QString &text, int termLength, int position);

    // Closes a file still open, then opens `fileName` for reading.
    bool OpenFile(const QString &fileName);
    void CloseFile();
    // The next statement of the open file, its lines joined by CR LF; the
    // end marker once the file holds no further text. With `ownLine` a line
    // that, trimmed, is the terminator ends the statement and belongs to none.
    // Otherwise the first whole-word terminator of a line ends it, and the
    // text after that terminator starts the next statement. Comments are not
    // blanked here: a terminator inside one counts.
    QString ReadNextStatement(const QString &terminator, bool ownLine, bool caseSensitive, const QString &endMarker);
    // Byte offset in the file after the line read last.
    qint64 FilePosition() const { return m_filePosition; }

private:
    bool NextLine(QString *line);

    QList<TScriptPositionHolder> m_positions;
    std::unique_ptr<QFile> m_file;
    qint64 m_filePosition = 0;
    bool m_firstLine = true;
    bool m_hasPending = false;
    QString m_pending; // text after a terminator on the line read last
};

// The script with every "--" comment (to the end of its line) and every
// "/* ... */" comment turned into blanks; line breaks stay as they are and
// every character keeps its position.
QString BlankCommentsInPlace(const QString &script);
