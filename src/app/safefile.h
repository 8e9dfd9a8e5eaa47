#pragma once
#include <QFile>
#include <QString>

#include <memory>

// A file written beside its target under a temporary name and put in place
// only when it is complete: until Commit() the target keeps what it held (or
// stays absent). A writer that stops or fails calls Discard(), or lets the
// object go: the temporary file goes with it and the old file is as it was.
// Writers that open a path themselves (a workbook library, a printer) write
// to TempPath(); others write to File().
class TSafeFile
{
public:
    explicit TSafeFile(const QString &target);
    ~TSafeFile();
    TSafeFile(const TSafeFile &) = delete;
    TSafeFile &operator=(const TSafeFile &) = delete;

    // Creates the empty temporary file beside the target; false with the
    // reason in *error (the folder is missing or cannot be written).
    bool Create(QString *error = nullptr);
    // Create(), then opens File() for writing.
    bool Open(QString *error = nullptr);
    QString Target() const { return m_target; }
    QString TempPath() const { return m_temp; }
    // The temporary file, opened for writing by Open().
    QFile &File() { return *m_file; }
    // Puts the temporary file in place of the target, with the old file's
    // permissions (a new file gets the usual ones); a link is followed, so
    // the file it names is replaced. False with the reason, the target untouched.
    bool Commit(QString *error = nullptr);
    void Discard();
    bool Committed() const { return m_committed; }

private:
    QString m_target;
    QString m_temp;
    std::unique_ptr<QFile> m_file;
    bool m_committed = false;
};

// Writes `bytes` beside `path` and puts them in its place; false with the reason.
bool WriteFileSafely(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Where the user typed or picked a name: asks through the message-box seam
// whether an existing file is to be replaced. True when there is no such
// file or the answer is Yes.
bool ConfirmReplaceFile(const QString &path);
// The words for a run that ended without putting its file in place: the old
// file was left as it was, or nothing was written.
QString FileKeptText(const QString &path);
