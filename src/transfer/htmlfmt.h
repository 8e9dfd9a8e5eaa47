#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// An HTML export template (".het"): how the result of one statement is
// published as linked HTML pages. The file is a fixed record of 6312 bytes
// followed by the statement's text. Integers are 32-bit little-endian; each
// text field holds UTF-8 ended by a zero byte when shorter than its field (a
// value that fills the field whole has none).
//
//  offset width field               offset width field
//       0   512 headerFile            4096   256 firstPageImage
//     512   512 footerFile            4352   256 previousPageImage
//    1024   512 headerCellTemplate    4608   256 nextPageImage
//    1536   512 evenRowTemplate       4864   256 lastPageImage
//    2048   512 oddRowTemplate        5120    32 filePrefix
//    2560   512 evenColumnTemplate    5152    64 userId
//    3072   512 oddColumnTemplate     5216    64 password
//    3584   512 targetFolder          5280    64 dataSource
//    5344   960 reserved (zero but for the password marker)
//    6304     4 rowsPerPage (-1: all rows on one page)
//    6308     4 sqlLength, then sqlLength bytes of statement text
//
// A stored password is scrambled (ScrambleText, 8 characters of padding on
// each side) and then marked by kScrambledPasswordMarker at the start of the
// reserved bytes; a file without the marker holds its password plain. In
// memory the password is always plain.
class THTMLFmt
{
public:
    static constexpr int kRecordSize = 6312;
    static constexpr int kReservedOffset = 5344;
    static constexpr const char *kScrambledPasswordMarker = "TabrixScrambledPassword1";

    THTMLFmt() = default;
    explicit THTMLFmt(const QString &file) : fileName(file) {}
    void SetTemplateFileName(const QString &file) { fileName = file; }

    // Fills the fields from the file named by `fileName`. False, with the
    // reason in LastError() and in the debug log, when the file is missing,
    // unreadable or shorter than its record and statement.
    bool readFromFile();
    // Writes the template to `fileName` through a temporary file that is
    // renamed over it. A value whose UTF-8 form does not fit its field is
    // refused by its name and nothing is written. A file holding a password
    // is readable by its owner alone. A data source given as a connection
    // string is stored without its password attributes.
    bool writeToFile();
    QString LastError() const { return m_lastError; }

    // The record and statement as the file holds them; empty with LastError()
    // set when a field does not fit.
    QByteArray ToBytes();
    // Fills the fields from a file's bytes; false when they are cut short.
    bool FromBytes(const QByteArray &bytes);

    bool SameContent(const THTMLFmt &other) const;

    QString headerFile;
    QString footerFile;
    QString headerCellTemplate;
    QString evenRowTemplate;
    QString oddRowTemplate;
    QString evenColumnTemplate;
    QString oddColumnTemplate;
    QString targetFolder;
    QString firstPageImage;
    QString previousPageImage;
    QString nextPageImage;
    QString lastPageImage;
    QString filePrefix;
    QString userId;
    QString password;
    QString dataSource;
    qint32 rowsPerPage = -1;
    QString sqlText;
    QString fileName;

private:
    QString m_lastError;
};

// The lines of the header and footer used when a template names none; the
// wizard writes them as the default include files.
QStringList DefaultHTMLHeaderLines();
QStringList DefaultHTMLFooterLines();
