#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// One odbcinst.ini read and written as text. The Driver Manager caches what it
// reads of these files for a while, also across this process's own writes, so
// the driver registration reads and repairs entries here, straight from the
// file. A write replaces one section's keys or removes one section; every
// other byte of the file stays as it was, and the new text reaches the file
// through a temporary file renamed over it.
class TOdbcInstFile
{
public:
    explicit TOdbcInstFile(QString path);

    QString Path() const { return m_path; }
    // Reads the file; a missing file reads as empty. False with `error` when it
    // exists but cannot be read.
    bool Load(QString *error = nullptr);

    QStringList Sections() const;
    bool HasSection(const QString &section) const;
    // The value of `key` in `section` (keys compared without letter case,
    // blanks around key and value dropped); empty when either is missing.
    QString Value(const QString &section, const QString &key) const;

    // Sets the keys in `section`, adding the section at the end of the file
    // when it is missing, and saves. False with `error` when the file could
    // not be written; the file is then unchanged.
    bool SetValues(const QString &section, const QList<QPair<QString, QString>> &values, QString *error);
    // Removes the section with its lines and saves; true when it was absent.
    bool RemoveSection(const QString &section, QString *error);

    // The system file: $ODBCSYSINI/odbcinst.ini, else /etc/odbcinst.ini.
    static QString SystemPath();
    // The user's file: $HOME/.odbcinst.ini.
    static QString UserPath();
    // Whether this process may write the file at `path` (an existing file, or
    // a missing one in an existing folder it may write).
    static bool Writable(const QString &path);

private:
    // The first line of `section`'s header and the line after its last line.
    bool findSection(const QString &section, int *begin, int *end) const;
    bool save(QString *error);

    QString m_path;
    QList<QByteArray> m_lines; // each with its own line end (the last may have none)
};
