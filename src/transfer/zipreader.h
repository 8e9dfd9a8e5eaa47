#pragma once
#include <QFile>
#include <QIODevice>
#include <QString>

#include <memory>
#include <vector>

// Reads the members of a zip archive: the central directory is read once,
// a member is read as a stream (stored or deflated), so that a large member
// never sits in memory whole. Archives over 4 GiB (zip64) and encrypted
// members are refused with a message.
class TZipReader
{
public:
    // A member declared to unpack to more than kMaxRatio times its packed
    // size (past its first kRatioFreeBytes) is refused before it is read; one
    // that unpacks to more than kMaxRatio times the bytes the inflater really
    // took in, or to more than it declares, is stopped there: a small archive
    // never unpacks to much more than it holds, whatever its directory says.
    static constexpr qint64 kMaxRatio = 100;
    static constexpr qint64 kRatioFreeBytes = 1 << 20;

    struct TEntry {
        QString name;
        quint16 method = 0;
        quint16 flags = 0;
        quint32 crc = 0;
        quint32 packedSize = 0;
        quint32 size = 0;
        quint32 headerOffset = 0;
    };

    // False with ErrorText when the file is no zip archive or its directory
    // is damaged.
    bool Open(const QString &fileName);
    QString ErrorText() const { return m_error; }
    bool Contains(const QString &name) const { return Find(name) != nullptr; }
    const std::vector<TEntry> &Entries() const { return m_entries; }

    // A sequential device over the member's uncompressed bytes, none (with
    // ErrorText) when there is no such member or it cannot be read. A damaged
    // member ends its stream early with the device's errorString set.
    std::unique_ptr<QIODevice> OpenEntry(const QString &name);

private:
    const TEntry *Find(const QString &name) const;

    QString m_fileName;
    QString m_error;
    std::vector<TEntry> m_entries;
};
