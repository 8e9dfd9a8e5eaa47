/*
 * Builds and takes apart text entries that hold a description, a run of blanks, a comma and a
 * format, and keeps the user's own ones in a file. Writing pads with 70 blanks and the built-in
 * entries use 50, while reading looks for just 25 blanks and a comma, so one search handles both
 * widths. The list of entries puts the built-in ones before the file's lines, which is why index 0
 * can stand for no match.
 */
#include "design/charformats.h"

#include "app/datafolder.h"

#include <QFile>
#include <QSaveFile>
#include <QStringConverter>
#include <QTextStream>

namespace {

const QString kSeparator = QString(25, QLatin1Char(' ')) + QLatin1Char(',');

int SeparatorAt(const QString &line)
{
    return int(line.indexOf(kSeparator));
}

} // namespace

QString CharFormatFileName()
{
    return GetDataFolder() + QStringLiteral("sFormat.dat");
}

QString CharFormatLine(const QString &description, const QString &format)
{
    return description + QString(70, QLatin1Char(' ')) + QLatin1Char(',') + format;
}

TCharFormat SplitCharFormatLine(const QString &line)
{
    TCharFormat result;
    const int at = SeparatorAt(line);
    if (at < 0) {
        result.format = line.mid(25);
        return result;
    }
    // With the description "Zip" the comma sits at index 73, so the separator is found at 48.
    // Trimming drops the 45 blanks left before it, and the format starts at 48 + 26 = 74.
    result.description = line.left(at).trimmed();
    result.format = line.mid(at + 26);
    return result;
}

QStringList ReadCharFormatLines(const QString &fileName)
{
    QStringList lines;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QString line;
    while (in.readLineInto(&line)) {
        // readLineInto already removes CR LF, so this drops one more CR left at the end of the
        // text.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines << line;
    }
    return lines;
}

bool WriteCharFormats(const QString &fileName, const QList<TCharFormat> &formats, QString *error)
{
    QByteArray bytes;
    for (const TCharFormat &f : formats) {
        if (f.description.trimmed().isEmpty() || f.format.trimmed().isEmpty())
            continue;
        bytes += CharFormatLine(f.description, f.format).toUtf8();
        bytes += "\r\n";
    }
    // Unbuffered: a short write (a full disk) shows at the write itself.
    QSaveFile file(fileName);
    // Without commit() QSaveFile leaves the old file in place, so a failed open or a short write
    // replaces nothing.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Could not write %1: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

QStringList PredefinedFormatEntries(const QString &fileName)
{
    const QString blanks(50, QLatin1Char(' '));
    QStringList entries;
    const char *const builtIn[][2] = {{"<<Custom>>", "<<Custom>>"},
                                      {"Social Security Number", "###-##-####"},
                                      {"US Telephone Number", "(###) ###-####"},
                                      {"DUNS Number", "#########"}};
    for (const auto &pair : builtIn)
        entries << QLatin1String(pair[0]) + blanks + QLatin1Char(',') + QLatin1String(pair[1]);
    entries << ReadCharFormatLines(fileName);
    return entries;
}

QString FormatOfEntry(const QString &entry)
{
    const int at = SeparatorAt(entry);
    return at < 0 ? QString() : entry.mid(at + 26);
}

QString DescriptionOfEntry(const QString &entry)
{
    const int at = SeparatorAt(entry);
    return (at < 0 ? entry : entry.left(at)).trimmed();
}

// Stored formats are trimmed before the comparison but `format` is not, so one with outer blanks
// ends at 0.
int PredefinedFormatIndex(const QStringList &entries, const QString &format)
{
    for (int i = 0; i < entries.size(); ++i)
        if (FormatOfEntry(entries.at(i)).trimmed() == format)
            return i;
    return 0;
}
