#pragma once
#include <QList>
#include <QString>

// The two script calls that read a local file into a statement:
// qzsFunc_ReadFromBinaryFile("path") and qzsFunc_ReadFromTextFile("path").

// True when the text contains the script-function prefix "qzsFunc_".
bool ContainsLocalFunction(const QString &text);

struct TFileCall {
    QString fileName;
    bool binary = false;
};

// The call when `text` is exactly one file-reading call with one
// double-quoted file name (blanks around it allowed); nothing otherwise.
bool ParseFileCall(const QString &text, TFileCall *call);
// The call text for a file, as the load entries write it.
QString MakeFileCall(const QString &fileName, bool binary);

// Replaces every file-reading call of a statement that stands outside quoted
// text and comments by one parameter marker "?", in order. A call inside a
// string literal is data and stays as it is. Errors (a missing file, a call
// without exactly one double-quoted argument) are counted and described.
class TFileCallParser
{
public:
    bool Expand(const QString &text, QString *expanded);
    const QList<TFileCall> &Calls() const { return m_calls; }
    int GetCount() const { return static_cast<int>(m_calls.size()); }
    int GetErrorCount() const { return m_errorCount; }
    QString GetErrorText() const { return m_errorText; }

private:
    QList<TFileCall> m_calls;
    int m_errorCount = 0;
    QString m_errorText;
};
