#pragma once
#include <QString>

// Writes wide text into one file and reads it back whole: the holder of large
// clipboard copies and of the batch script runner's output. The file outlives
// the object.
class TQuickFileWriter
{
public:
    // "qsClipboardContents.tmp" in the temporary folder, created (or emptied)
    // at once.
    TQuickFileWriter();
    // The given file, created (or emptied) at once.
    explicit TQuickFileWriter(const QString &fileName);
    // Closes the file; the file itself stays on disk.
    ~TQuickFileWriter();
    TQuickFileWriter(const TQuickFileWriter &) = delete;
    TQuickFileWriter &operator=(const TQuickFileWriter &) = delete;

    // Appends the text's UTF-16 code units (little-endian, no byte-order mark,
    // no terminator); returns the bytes written, -1 when the file is not open.
    int Write(const QString &text);
    // The whole file as text, up to its first zero code unit; afterwards
    // writes append again. "Error - unable to read temp file." when the file
    // is not open.
    QString ReadAll();

    QString FileName() const { return m_fileName; }
    bool IsOpen() const { return m_handle > 0; }

    // The default file's path.
    static QString DefaultFileName();

private:
    void Create();

    QString m_fileName;
    int m_handle = -1;
};
