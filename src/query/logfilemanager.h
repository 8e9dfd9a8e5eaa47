#pragma once
#include <QString>

#include <memory>
#include <vector>

class QFile;

// One named log file of the process.
struct TOpenedFile {
    QString name;
    std::unique_ptr<QFile> file; // null while closed
    int opens = 0; // Open calls not yet matched by a Close
    bool IsOpen() const { return file != nullptr; }
};

// The process-wide keeper of the named log files: each name is a file in one
// log folder with one extension, opened for appending. Several windows share
// a name: every Open is matched by a Close, and the file closes with the last
// Close, so one window's end of run never cuts another window's lines.
// User-interface thread only.
class TLogFileManager
{
public:
    static TLogFileManager *GetInstance();

    // The folder (ending in "/") and the extension (without the dot) of
    // every name.
    static void SetFolder(const QString &folder);
    static void SetExtension(const QString &extension);
    static QString Folder();
    static QString Extension();
    // The file of a name (the name made one safe file name).
    static QString PathOf(const QString &name);

    // The entry of a name (exact letter case), added closed when missing.
    TOpenedFile &Find(const QString &name);
    // True when the file is open for appending afterwards.
    bool Open(const QString &name);
    // True when every byte was written; false when the name is not open.
    bool Write(const QString &name, const QString &text);
    // True when an open was matched (the file closes with the last one).
    bool Close(const QString &name);
    bool IsOpen(const QString &name);

private:
    TLogFileManager() = default;
    std::vector<std::unique_ptr<TOpenedFile>> m_files;
};
