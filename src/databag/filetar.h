#pragma once
// The offline backup container: many member files (DataBags and SQL scripts)
// back to back in one ".obak" file, followed by one 536-byte directory record
// per member, the record count and the format mark 100 (all integers
// little-endian, offsets signed 32-bit). The container knows nothing of
// databases; the backup decides each member's kind letter and description.
//
// Member names are data read from a file that may come from anyone: they are
// shown to the user, never used as paths. Extraction writes a member into a
// folder under a name made from its directory index.
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct TTarFileRecord
{
    QString description;
    QString fileName; // the member's name as stored (data, not a path)
    qint32 start = 0; // first byte in the container
    qint32 end = 0;   // one past the last byte
    double added = 0; // OLE Automation date, local time
    char kind = 'T';  // 'T' DataBag, 'R' trigger script, 'V' view script, 'P' procedure script

    qint64 Size() const { return qint64(end) - qint64(start); }
};

class TFileTar
{
public:
    static constexpr int kRecordSize = 536;
    static constexpr int kTextField = 256;
    static constexpr qint32 kFormatMark = 100;
    static constexpr qint32 kMaxRecords = 10000000;
    static constexpr qint64 kMaxContainerSize = 2147483647;
    // Texts are stored as UTF-8 within this many bytes (cut at a character
    // boundary); a stored text that is not valid UTF-8 reads as Latin-1.
    static constexpr int kMaxTextBytes = 255;

    explicit TFileTar(const QString &containerPath);
    ~TFileTar();
    TFileTar(const TFileTar &) = delete;
    TFileTar &operator=(const TFileTar &) = delete;

    // Queues one member file. `memberName` is the name stored for it; empty
    // takes the file-name part of `memberPath`. False (with the error text)
    // when the file does not exist.
    bool AddFile(const QString &memberPath, char kind, const QString &description,
                 const QString &memberName = QString());
    // Writes the whole container under a temporary name and puts it in place
    // only when complete, so an older container at the path survives any
    // failure: an unreadable member, a short write, or a container that would
    // pass kMaxContainerSize.
    bool Write();
    // Reads and checks the directory of an existing container: the trailer,
    // and every record (first start 0, each start the previous end and not
    // past its own end, the last end where the directory begins, both texts
    // zero-terminated). On any fault the record list stays empty.
    bool ReadDirectory();
    // Copies member `index` afresh into `folder` as ExtractedName(index) and
    // returns the path written; on failure an empty string, and a line is
    // appended to the error text.
    QString ExtractFile(const QString &folder, int index);
    static QString ExtractedName(int index);

    const std::vector<std::unique_ptr<TTarFileRecord>> &GetRecords() const { return m_records; }
    int GetRecordCount() const { return int(m_records.size()); }
    QString GetErrorText() const { return m_error; }
    QString GetPath() const { return m_path; }

    // The record's 536 bytes, and its reading back (false when a text field
    // holds no terminating zero). Public for the format's tests.
    static QByteArray EncodeRecord(const TTarFileRecord &record);
    static bool DecodeRecord(const char *bytes, TTarFileRecord *record);
    // UTF-8 cut at a character boundary within `maxBytes`.
    static QByteArray CutUtf8(const QString &text, int maxBytes);

private:
    QString m_path;
    QString m_error;
    std::vector<std::unique_ptr<TTarFileRecord>> m_records;
    QStringList m_memberPaths;
};
