// The reading half of TExeGen: the viewer reads the report appended to its
// own program file. Every length, count and size is checked against the
// bytes left in the file before anything is allocated or copied, so a cut or
// damaged report gives a message naming the place instead of a crash.
#include "results/exegen.h"

#include "app/binfield.h"
#include "app/startupsettings.h"
#include "results/reportlayout.h"
#include "results/virtualgridmodel.h"
#include "viewer/exeheader.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <vector>

namespace {
// ExtractEmbeddedFile checks index records inside one block at a time, 8 bytes each, so a block
// size that is no multiple of 8 would split a record over two blocks and read past the end of the
// buffer.
constexpr qint64 CopyBlock = 1024 * 1024; // a multiple of an index record's 8 bytes
} // namespace

// The upper limit for the lengths, counts and sizes read here. It is 0 while no file is open, and
// it relies on m_fileSize, which ReadReportHeader takes once after opening the file.
qint64 TExeGen::BytesLeft() const
{
    return m_file ? m_fileSize - m_file->pos() : 0;
}

// The result is false in every case, so a caller can return the call itself. m_blocksRead selects
// the place: -1 gives "header", 0 gives "grid 1", because the counter goes up only after a block
// has been read completely.
bool TExeGen::Damaged(const QString &field, qint64 offset)
{
    const QString where = m_blocksRead < 0 ? QStringLiteral("header") : QStringLiteral("grid %1").arg(m_blocksRead + 1);
    m_errorText = QStringLiteral("Report data is damaged: %1, %2 at offset %3").arg(where, field).arg(offset);
    return false;
}

bool TExeGen::ReadInt(const QString &field, qint32 &value)
{
    // Taken before the read, so that the message gives the offset where the field starts and not
    // where reading stopped.
    const qint64 at = m_file->pos();
    if (BytesLeft() < 4 || ReadIntField(*m_file, value) != 4)
        return Damaged(field, at);
    return true;
}

// Works like ReadInt for a text field. Fewer than 4 bytes left cannot even hold the length in
// front of the text.
bool TExeGen::ReadText(const QString &field, QString &value)
{
    const qint64 at = m_file->pos();
    // ReadStringField refuses a length below 0 or past the bytes left.
    if (BytesLeft() < 4 || ReadStringField(*m_file, value) < 4)
        return Damaged(field, at);
    return true;
}

// Opens the report and leaves m_file at the first grid block. On failure m_file is null and
// m_blocksRead is -1, which makes ReadGridBlock refuse to run, and the caller's header is not
// touched.
bool TExeGen::ReadReportHeader(const QString &fileName, TExeHeader &header)
{
    m_errorText.clear();
    m_file.reset();
    m_blocksRead = -1;
    if (!QFileInfo::exists(fileName)) {
        m_errorText = QStringLiteral("Report file ") + fileName + QStringLiteral(" not found.");
        return false;
    }
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        m_errorText = QStringLiteral("Unable to open report file ") + fileName;
        return false;
    }
    // Must be set before the first ReadInt, since BytesLeft() compares the position with it.
    m_fileSize = file->size();
    const qint64 start = reportlayout::FindBoundary(*file, &m_errorText);
    if (start < 0)
        return false;
    if (!file->seek(start)) {
        m_errorText = QStringLiteral("Unable to open report file ") + fileName;
        return false;
    }
    // The member takes the file over only after the seek has worked, so the early returns above
    // leave it null.
    m_file = std::move(file);

    TExeHeader read;
    const qint64 countAt = m_file->pos();
    QString paramPrefix;
    qint32 includeQuery = 0;
    // The order of these calls is the order of the fields in the file. The chain stops at the
    // first field that fails, which keeps that field's message in m_errorText.
    if (!ReadInt(QStringLiteral("grid count"), read.gridCount) || !ReadText(QStringLiteral("title"), read.title)
        || !ReadText(QStringLiteral("remarks"), read.remarks)
        || !ReadText(QStringLiteral("creation date"), read.creationDate)
        || !ReadText(QStringLiteral("font name"), read.fontName)
        || !ReadText(QStringLiteral("connection string"), read.connectionString)
        || !ReadText(QStringLiteral("parameter prefix"), paramPrefix)
        || !ReadInt(QStringLiteral("font size"), read.fontSize)
        || !ReadInt(QStringLiteral("include query"), includeQuery)) {
        m_file.reset();
        return false;
    }
    // Every grid block takes some bytes: a count the rest of the file cannot
    // hold is damage, not a reason to make that many tabs.
    if (read.gridCount < 0 || read.gridCount > BytesLeft() / reportlayout::MinGridBlockSize) {
        m_file.reset();
        return Damaged(QStringLiteral("grid count"), countAt);
    }
    // An odd font size does not make the report unreadable: 0 or 400 simply becomes 10.
    if (read.fontSize < 1 || read.fontSize > 100)
        read.fontSize = 10;
    read.includeQuery = includeQuery != 0;
    header = read;
    // Set only once the whole header is accepted. The viewer hands it to the parameter dialog when
    // it refreshes a grid.
    GlobalParamChar = paramPrefix;
    m_blocksRead = 0;
    return true;
}

// Copies one embedded file, stored as a 4-byte size followed by its bytes, to target. A
// recordColumns above 0 marks the index file, whose records are then checked against dataSize, so
// the data file has to be extracted first. *size is written only on success; after a failure the
// target may hold a part of the bytes.
bool TExeGen::ExtractEmbeddedFile(const QString &field, const QString &target, qint64 *size, int recordColumns,
                                  qint64 dataSize, int rows)
{
    const qint64 sizeAt = m_file->pos();
    qint32 bytes = 0;
    if (!ReadInt(field + QStringLiteral(" size"), bytes))
        return false;
    if (bytes < 0 || bytes > BytesLeft())
        return Damaged(field + QStringLiteral(" size"), sizeAt);
    const qint64 recordSize = qint64(recordColumns) * 8;
    // With 3 columns a row takes 24 bytes. An index of 48 bytes holds 2 rows: it passes for rows =
    // 2 and is refused for rows = 3, as is one of 50 bytes.
    if (recordColumns > 0 && (bytes % recordSize != 0 || bytes / recordSize < rows))
        return Damaged(field + QStringLiteral(" size"), sizeAt);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        m_errorText = QStringLiteral("Unable to open target file for writing - ") + target;
        return false;
    }
    std::vector<char> block(CopyBlock);
    qint64 copied = 0;
    while (copied < bytes) {
        const qint64 blockAt = m_file->pos();
        const qint64 want = std::min<qint64>(CopyBlock, bytes - copied);
        if (m_file->read(block.data(), want) != want)
            return Damaged(field, blockAt);
        if (recordColumns > 0) {
            // (-1, -1) marks a cell never written; every other record points
            // at an even number of bytes inside the data file.
            for (qint64 i = 0; i < want; i += 8) {
                const qint32 offset = qFromLittleEndian<qint32>(block.data() + i);
                const qint32 length = qFromLittleEndian<qint32>(block.data() + i + 4);
                if (offset == -1 && length == -1)
                    continue;
                // The sum is made in 64 bits, because two large 32-bit values would overflow. With
                // 100 data bytes, offset 90 and length 10 pass, while length 12 is damage.
                if (offset < 0 || length < 0 || length % 2 != 0 || qint64(offset) + length > dataSize)
                    return Damaged(field + QStringLiteral(" record"), blockAt + i);
            }
        }
        if (out.write(block.data(), want) != want) {
            m_errorText = QStringLiteral("Unable to open target file for writing - ") + target;
            return false;
        }
        copied += want;
    }
    if (!out.flush()) {
        m_errorText = QStringLiteral("Unable to open target file for writing - ") + target;
        return false;
    }
    *size = bytes;
    return true;
}

// Reads the next block into the grid's own store. Blocks follow each other without a directory, so
// the calls must come in file order after ReadReportHeader, and after a failure the position is no
// longer at the start of a block.
bool TExeGen::ReadGridBlock(TVirtualGridModel *grid, QString &caption)
{
    if (!m_file || m_blocksRead < 0) {
        m_errorText = QStringLiteral("Input file handle is invalid");
        return false;
    }
    QString flags;
    QString queryText;
    qint32 columns = 0;
    qint32 rows = 0;
    if (!ReadText(QStringLiteral("caption"), caption))
        return false;
    const qint64 flagsAt = m_file->pos();
    if (!ReadText(QStringLiteral("hidden-column flags"), flags) || !ReadText(QStringLiteral("query text"), queryText))
        return false;
    const qint64 columnsAt = m_file->pos();
    if (!ReadInt(QStringLiteral("column count"), columns))
        return false;
    // The index holds 8 bytes for each cell and at least one row is required, so a column count
    // above an eighth of the remaining bytes cannot be true.
    if (columns < 1 || columns > BytesLeft() / 8)
        return Damaged(QStringLiteral("column count"), columnsAt);
    // There is one flag more than there are columns: 4 columns need 5 characters.
    if (flags.size() != qsizetype(columns) + 1)
        return Damaged(QStringLiteral("hidden-column flags"), flagsAt);
    for (QChar c : flags) {
        if (c != QLatin1Char('Y') && c != QLatin1Char('N'))
            return Damaged(QStringLiteral("hidden-column flags"), flagsAt);
    }
    const qint64 rowsAt = m_file->pos();
    if (!ReadInt(QStringLiteral("row count"), rows))
        return false;
    if (rows < 1)
        return Damaged(QStringLiteral("row count"), rowsAt);

    // The store's files are new and empty; nothing of theirs is gathered.
    TTabularData *store = grid->Store();
    const QString dataFile = store->GetDataFileName();
    const QString indexFile = store->GetIndexFileName();
    // The store has to let go of its files before ExtractEmbeddedFile truncates and rewrites them
    // under the same names.
    store->CloseFiles();
    qint64 dataSize = 0;
    qint64 indexSize = 0;
    if (!ExtractEmbeddedFile(QStringLiteral("data file"), dataFile, &dataSize))
        return false;
    const qint64 indexAt = m_file->pos();
    if (!ExtractEmbeddedFile(QStringLiteral("index file"), indexFile, &indexSize, columns, dataSize, rows)) {
        // A row count past what the index holds is named as such.
        if (m_errorText.contains(QStringLiteral("index file size")) && indexSize == 0) {
            const qint64 recordSize = qint64(columns) * 8;
            // Goes back to the size field and reads it again. If the size is a whole number of
            // rows but too few of them, the row count is the field to report, and Damaged replaces
            // the earlier message.
            m_file->seek(indexAt);
            qint32 size = 0;
            if (ReadIntField(*m_file, size) == 4 && size >= 0 && size % recordSize == 0 && size / recordSize < rows)
                Damaged(QStringLiteral("row count"), rowsAt);
        }
        return false;
    }

    // The model learns its size only now that both files are complete and checked, so a damaged
    // block never gives it rows that the index lacks.
    grid->SetQueryText(queryText);
    grid->SetColumnCount(columns);
    grid->SetRowCount(rows);
    grid->SetLoadedExtent(columns, rows);
    // Store column i hidden when its flag is "Y"; the row-number column stays.
    int hiddenBefore = 0;
    // HideColumn counts positions among the columns still visible, so each hidden one shifts those
    // behind it. With 4 columns and the flags "NYNYN", column 1 is hidden at position 1 and column
    // 3 at position 2.
    for (int i = 1; i < columns; ++i) {
        if (flags.at(i) == QLatin1Char('Y')) {
            grid->HideColumn(i - hiddenBefore);
            ++hiddenBefore;
        }
    }
    ++m_blocksRead;
    return true;
}
