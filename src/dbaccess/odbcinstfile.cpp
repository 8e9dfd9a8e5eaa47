/*
 * Edits an odbcinst.ini as a list of raw lines, so text outside an edit goes back to disk byte for
 * byte. Load fills m_lines, and lookups and edits find their section there through findSection.
 * SetValues and RemoveSection change the list first, then call save, and put the former lines back
 * when saving fails, so memory and file stay in step. Load has to come before an edit: on an
 * object not yet loaded, SetValues would replace the whole file by the new section.
 */
#include "dbaccess/odbcinstfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace {
QByteArray withoutLineEnd(const QByteArray &line)
{
    QByteArray t = line;
    while (t.endsWith('\n') || t.endsWith('\r'))
        t.chop(1);
    return t;
}

// "[name]" gives name; any other line gives a null text.
QString sectionName(const QByteArray &line)
{
    const QByteArray t = withoutLineEnd(line).trimmed();
    if (t.size() < 2 || !t.startsWith('[') || !t.endsWith(']'))
        return QString();
    return QString::fromUtf8(t.mid(1, t.size() - 2));
}

bool splitKeyValue(const QByteArray &line, QString *key, QString *value)
{
    // The first "=" splits the line, so a value may hold more of them: "Option=a=b" gives the key
    // Option and the value a=b.
    const QByteArray t = withoutLineEnd(line);
    const int eq = t.indexOf('=');
    // Both a line without "=" (-1) and one that starts with it (0) are refused. Commented-out keys
    // are skipped too, so SetValues does not overwrite them.
    if (eq <= 0 || t.trimmed().startsWith('#') || t.trimmed().startsWith(';'))
        return false;
    *key = QString::fromUtf8(t.left(eq)).trimmed();
    *value = QString::fromUtf8(t.mid(eq + 1)).trimmed();
    return !key->isEmpty();
}

// The line end the file uses, told by its first line break.
QByteArray lineEndOf(const QList<QByteArray> &lines)
{
    for (const QByteArray &l : lines) {
        // Tested before the plain line feed, because a line ending in "\r\n" ends in '\n' as well.
        if (l.endsWith("\r\n"))
            return "\r\n";
        if (l.endsWith('\n'))
            return "\n";
    }
    return "\n";
}
} // namespace

TOdbcInstFile::TOdbcInstFile(QString path) : m_path(std::move(path)) {}

bool TOdbcInstFile::Load(QString *error)
{
    m_lines.clear();
    QFile f(m_path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    const QByteArray all = f.readAll();
    int start = 0;
    while (start < all.size()) {
        // The line feed stays with its line: "a\nb" is kept as "a\n" and "b", and writing the
        // pieces in turn gives the same bytes again.
        int nl = all.indexOf('\n', start);
        const int end = nl < 0 ? all.size() : nl + 1;
        m_lines.append(all.mid(start, end - start));
        start = end;
    }
    return true;
}

QStringList TOdbcInstFile::Sections() const
{
    QStringList names;
    for (const QByteArray &l : m_lines) {
        const QString s = sectionName(l);
        if (!s.isNull())
            names.append(s);
    }
    return names;
}

bool TOdbcInstFile::HasSection(const QString &section) const
{
    int b = 0, e = 0;
    return findSection(section, &b, &e);
}

bool TOdbcInstFile::findSection(const QString &section, int *begin, int *end) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        // Section names are compared with letter case, unlike keys, and the first of two equal
        // headers wins.
        if (sectionName(m_lines[i]) != section)
            continue;
        // The section runs up to the next header, so blank lines and comments in front of that
        // header still count as part of this one.
        int j = i + 1;
        while (j < m_lines.size() && sectionName(m_lines[j]).isNull())
            ++j;
        *begin = i;
        *end = j;
        return true;
    }
    return false;
}

QString TOdbcInstFile::Value(const QString &section, const QString &key) const
{
    int b = 0, e = 0;
    if (!findSection(section, &b, &e))
        return QString();
    for (int i = b + 1; i < e; ++i) {
        QString k, v;
        if (splitKeyValue(m_lines[i], &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
    }
    return QString();
}

bool TOdbcInstFile::SetValues(const QString &section, const QList<QPair<QString, QString>> &values, QString *error)
{
    const QList<QByteArray> before = m_lines;
    const QByteArray eol = lineEndOf(m_lines);
    int b = 0, e = 0;
    if (!findSection(section, &b, &e)) {
        // A new section is set apart by a blank line. The last line first gets its line end if it
        // has none, or the header would be glued to it.
        if (!m_lines.isEmpty()) {
            if (!m_lines.last().endsWith('\n'))
                m_lines.last().append(eol);
            if (!withoutLineEnd(m_lines.last()).trimmed().isEmpty())
                m_lines.append(eol);
        }
        b = m_lines.size();
        m_lines.append("[" + section.toUtf8() + "]" + eol);
        e = m_lines.size();
    }
    for (const auto &kv : values) {
        const QByteArray line = kv.first.toUtf8() + "=" + kv.second.toUtf8() + eol;
        bool replaced = false;
        for (int i = b + 1; i < e; ++i) {
            QString k, v;
            if (splitKeyValue(m_lines[i], &k, &v) && k.compare(kv.first, Qt::CaseInsensitive) == 0) {
                m_lines[i] = line;
                replaced = true;
                break;
            }
        }
        if (replaced)
            continue;
        // After the section's last non-blank line.
        int at = e;
        // With the header at 0, "A=1" at 1, a blank line at 2 and e = 3, the new key goes in at 2,
        // before the blank. The bound b + 1 keeps it below the header.
        while (at > b + 1 && withoutLineEnd(m_lines[at - 1]).trimmed().isEmpty())
            --at;
        if (at > 0 && !m_lines[at - 1].endsWith('\n'))
            m_lines[at - 1].append(eol);
        m_lines.insert(at, line);
        // The range grows with the inserted line, so a key given twice in `values` is found and
        // replaced the second time.
        ++e;
    }
    if (save(error))
        return true;
    m_lines = before;
    return false;
}

bool TOdbcInstFile::RemoveSection(const QString &section, QString *error)
{
    int b = 0, e = 0;
    if (!findSection(section, &b, &e))
        return true;
    const QList<QByteArray> before = m_lines;
    // The blank line that set a last section apart goes with it.
    if (e == m_lines.size() && b > 0 && withoutLineEnd(m_lines[b - 1]).trimmed().isEmpty())
        --b;
    m_lines.erase(m_lines.begin() + b, m_lines.begin() + e);
    if (save(error))
        return true;
    m_lines = before;
    return false;
}

bool TOdbcInstFile::save(QString *error)
{
    // The target is replaced at commit; returning earlier drops the temporary file and leaves the
    // old text in place.
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    for (const QByteArray &l : m_lines) {
        if (f.write(l) != l.size()) {
            if (error)
                *error = f.errorString();
            f.cancelWriting();
            return false;
        }
    }
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

QString TOdbcInstFile::SystemPath()
{
    const QByteArray dir = qgetenv("ODBCSYSINI");
    if (!dir.isEmpty())
        return QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("odbcinst.ini"));
    return QStringLiteral("/etc/odbcinst.ini");
}

QString TOdbcInstFile::UserPath()
{
    return QDir(QDir::homePath()).filePath(QStringLiteral(".odbcinst.ini"));
}

bool TOdbcInstFile::Writable(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.isFile() && ::access(QFile::encodeName(path).constData(), W_OK) == 0;
    // Creating a file needs both write and search permission on its folder.
    const QFileInfo dir(info.absolutePath());
    return dir.isDir() && ::access(QFile::encodeName(dir.absoluteFilePath()).constData(), W_OK | X_OK) == 0;
}
