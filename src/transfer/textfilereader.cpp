/*
 * Reads a text file line by line in the encoding that a sample of its start suggests, and splits
 * delimited text into values and records. The constructor settles the encoding and steps over a
 * byte-order mark; ReadLine then searches a byte buffer, which Fill tops up, and decodes a line
 * only once its end is known. Bytes are counted along the way, so a position in the file can be
 * given after skipped lines. The splitter knows nothing of files: it works on decoded text and
 * signals an open quote, on which lines are joined.
 */
#include "transfer/textfilereader.h"

#include "query/scriptfile.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace {
constexpr qint64 ChunkBytes = 1 << 16;
}

TTextFileReader::TTextFileReader(const QString &fileName) : m_fileName(fileName), m_file(fileName)
{
    // When the name is not a file or cannot be opened, `m_open` stays unset and ReadLine answers
    // End at once.
    if (!QFileInfo(fileName).isFile() || !m_file.open(QIODevice::ReadOnly))
        return;
    m_open = true;
    m_size = m_file.size();
    // peek leaves the file position alone, so only the skips below move it, past a byte-order
    // mark.
    QByteArray head = m_file.peek(ChunkBytes);
    // A sample cut inside a UTF-8 sequence is cut back to the sequence's start
    // so that the cut does not make valid UTF-8 look like Latin-1.
    if (head.size() == ChunkBytes) {
        qsizetype keep = head.size();
        // For a sample ending in E2 82, the first two bytes of a three-byte character, 82 is
        // dropped, then E2, whose bit 0x40 ends the loop. A complete character at the end goes
        // too, which does no harm, as the sample only serves the detection. Four steps cover the
        // longest sequence.
        for (int i = 0; i < 4 && keep > 0 && (uchar(head.at(keep - 1)) & 0x80); ++i) {
            const uchar c = uchar(head.at(keep - 1));
            --keep;
            if (c & 0x40)
                break; // a lead byte: the sequence started here
        }
        head.truncate(keep);
    }
    switch (TScriptFile::DetectEncoding(head)) {
    case TScriptEncoding::Utf16: {
        m_unit = 2;
        if (head.startsWith("\xFF\xFE")) {
            m_coding = Utf16Le;
            m_file.skip(2), m_consumed = 2;
        } else if (head.startsWith("\xFE\xFF")) {
            m_coding = Utf16Be;
            m_file.skip(2), m_consumed = 2;
        } else {
            // Without a mark: ASCII characters have their zero byte second in
            // little-endian order.
            int odd = 0, even = 0;
            for (qsizetype i = 0; i < std::min<qsizetype>(head.size(), 256); ++i)
                if (head.at(i) == 0)
                    ++((i % 2) ? odd : even);
            // "AB" in little-endian order is 41 00 42 00, with its zeros at 1 and 3, so `odd`
            // wins. A tie, as with no zeros at all, counts as little-endian.
            m_coding = odd >= even ? Utf16Le : Utf16Be;
        }
        break;
    }
    case TScriptEncoding::Utf8Bom:
        m_coding = Utf8;
        m_file.skip(3), m_consumed = 3;
        break;
    case TScriptEncoding::Utf8:
        m_coding = Utf8;
        break;
    case TScriptEncoding::Latin1:
        m_coding = Latin1;
        break;
    }
}

// Drops the bytes already used and appends the next chunk. Offsets into the buffer no longer hold
// afterwards, even when it returns false, so ReadLine saves its piece in `bytes` first. An end of
// file and a failed read both give false.
bool TTextFileReader::Fill()
{
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    const QByteArray more = m_file.read(ChunkBytes);
    if (more.isEmpty())
        return false;
    m_buffer += more;
    return true;
}

// Expects the whole bytes of one line, since nothing is carried over from one call to the next.
QString TTextFileReader::Decode(QByteArrayView bytes) const
{
    switch (m_coding) {
    case Latin1:
        return QString::fromLatin1(bytes);
    case Utf8:
        return QString::fromUtf8(bytes);
    case Utf16Le:
        return QStringDecoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless).decode(bytes);
    case Utf16Be:
        return QStringDecoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless).decode(bytes);
    }
    return {};
}

// `count` is the line's size in the file, its end included. A last line without a line feed still
// comes back as Line, and the call after it gives End; a file that ends in a line feed has no
// extra empty line. After End or TooLong, further calls give End.
TTextFileReader::TResult TTextFileReader::ReadLine(QString &line, qint64 &count, bool *hasNul)
{
    line.clear();
    count = 0;
    m_lineEnd = 0;
    if (hasNul)
        *hasNul = false;
    if (!m_open || m_ended)
        return End;
    const char lfFirst = m_coding == Utf16Be ? 0 : '\n';
    const char lfSecond = m_coding == Utf16Be ? '\n' : 0;
    QByteArray bytes;
    // A line found whole in the buffer is decoded from there, not copied.
    qsizetype directFrom = -1;
    bool foundEnd = false;
    for (;;) {
        // Look for the line feed in what is buffered.
        qsizetype i = m_pos;
        const qsizetype size = m_buffer.size();
        if (m_unit == 1) {
            const qsizetype lf = m_buffer.indexOf('\n', m_pos);
            i = lf < 0 ? size : lf;
        } else {
            // Steps by whole units from `m_pos`. Looking at every byte would find a false line
            // feed in 41 0A 00 05, where 0A and 00 belong to two different characters.
            while (i + 1 < size && !(m_buffer.at(i) == lfFirst && m_buffer.at(i + 1) == lfSecond))
                i += 2;
            if (i + 1 >= size)
                i = size - ((size - m_pos) % 2); // keep an odd last byte for the next fill
        }
        const qsizetype taken = i - m_pos;
        if (bytes.size() + taken > MaxLineBytes) {
            count += taken;
            m_consumed += taken;
            m_ended = true;
            m_errorText = QStringLiteral("A line holds more than %1 bytes; lines that long cannot be read.")
                              .arg(MaxLineBytes);
            return TooLong;
        }
        const bool atLineFeed = m_unit == 1 ? i < size && m_buffer.at(i) == '\n'
                                            : i + 1 < size && m_buffer.at(i) == lfFirst && m_buffer.at(i + 1) == lfSecond;
        // Only a line with no piece saved from an earlier fill can be taken straight from the
        // buffer, which then stays unchanged until the line is decoded.
        if (atLineFeed && bytes.isEmpty())
            directFrom = m_pos;
        else
            bytes.append(m_buffer.constData() + m_pos, taken);
        count += taken;
        m_pos = i;
        if (atLineFeed) {
            m_pos += m_unit;
            count += m_unit;
            foundEnd = true;
            break;
        }
        if (!Fill()) {
            // End of the file: what is left (an odd byte of UTF-16 included).
            if (m_pos < m_buffer.size()) {
                bytes.append(m_buffer.constData() + m_pos, m_buffer.size() - m_pos);
                count += m_buffer.size() - m_pos;
                m_pos = m_buffer.size();
            }
            break;
        }
    }
    m_consumed += count;
    // An empty line has its line feed found and is returned as a line; only no bytes and no line
    // feed mean the end.
    if (!foundEnd && bytes.isEmpty()) {
        m_ended = true;
        return End;
    }
    QByteArrayView data = directFrom >= 0 ? QByteArrayView(m_buffer.constData() + directFrom, m_pos - m_unit - directFrom)
                                          : QByteArrayView(bytes);
    // A carriage return right before the line feed (or at the end of the
    // file) is not part of the line.
    const bool crFirst = m_coding != Utf16Be;
    const bool cr = m_unit == 1 ? data.endsWith('\r')
                                : data.size() >= 2 && data.at(data.size() - 2) == (crFirst ? '\r' : 0)
                                      && data.at(data.size() - 1) == (crFirst ? 0 : '\r');
    // "ab", CR, LF gives "ab" with both end flags set. Only one carriage return is removed, and
    // one inside the line stays.
    if (cr)
        data.chop(m_unit);
    m_lineEnd = (cr ? CrEnd : 0) | (foundEnd ? LfEnd : 0);
    line = Decode(data);
    // In UTF-16 zero bytes are part of ordinary letters, so the zero character is looked for in
    // the decoded text instead.
    if (hasNul)
        *hasNul = m_unit == 1 ? data.contains('\0') : line.contains(QChar(0));
    return Line;
}

// Returns the position in bytes after `n` lines, a byte-order mark included: for "ab" and "cd"
// with LF ends, skipping one gives 3, or 6 after a UTF-8 mark. -1 means that the lines ran out or
// one was too long.
qint64 TTextFileReader::SkipLines(int n)
{
    QString line;
    qint64 count = 0;
    for (int k = 0; k < n; ++k)
        if (ReadLine(line, count) != Line)
            return -1;
    return m_consumed;
}

TDelimitedSplitter::TDelimitedSplitter(const QString &delimiter, const QString &qualifier) : m_delimiter(delimiter)
{
    // Only the first character that is not blank counts; a blank qualifier leaves `m_quote` null,
    // which turns quoting off in Split.
    const QString q = qualifier.trimmed();
    if (!q.isEmpty())
        m_quote = q.at(0);
}

// A quote opens a quoted value only at the value's start. With comma and double quote,
// a,"b,""c""",d gives a, then b,"c" and then d. False means the text ended inside quotes, with the
// rest kept as the last value. An empty text gives one empty value.
bool TDelimitedSplitter::Split(const QString &text, QStringList &values, QList<bool> *quoted) const
{
    values.clear();
    if (quoted)
        quoted->clear();
    const QStringView all(text);
    const qsizetype n = all.size();
    // A delimiter of one character is looked for as a character.
    const bool oneChar = m_delimiter.size() == 1;
    const QChar delimiterChar = oneChar ? m_delimiter.at(0) : QChar();
    qsizetype pos = 0;
    for (;;) {
        QString value;
        bool wasQuoted = false;
        if (!m_quote.isNull() && pos < n && all[pos] == m_quote) {
            wasQuoted = true;
            ++pos;
            for (;;) {
                const qsizetype q = all.indexOf(m_quote, pos);
                if (q < 0) {
                    value += all.mid(pos);
                    values.emplace_back(std::move(value));
                    if (quoted)
                        quoted->append(true);
                    return false;
                }
                value += all.mid(pos, q - pos);
                if (q + 1 < n && all[q + 1] == m_quote) {
                    value += m_quote;
                    pos = q + 2;
                    continue;
                }
                pos = q + 1;
                break;
            }
        }
        // The rest of the value, up to the next delimiter.
        const qsizetype d = m_delimiter.isEmpty() ? -1
                            : oneChar             ? all.indexOf(delimiterChar, pos)
                                                  : all.indexOf(m_delimiter, pos);
        const qsizetype end = d < 0 ? n : d;
        // Text between the closing quote and the delimiter is joined on: "ab"c becomes abc.
        if (wasQuoted)
            value += all.mid(pos, end - pos);
        else
            value = all.mid(pos, end - pos).toString();
        values.emplace_back(std::move(value));
        if (quoted)
            quoted->append(wasQuoted);
        if (d < 0)
            return true;
        pos = d + m_delimiter.size();
    }
}

QList<QStringList> TDelimitedSplitter::SplitRecords(const QStringList &lines, const QStringList &ends) const
{
    QList<QStringList> records;
    QStringList values;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).trimmed().isEmpty())
            continue; // a blank line is no record
        QString record = lines.at(i);
        // Lines "a and b" joined by their line end make one value with a break in it. Each round
        // splits the longer record from its start, and Split clears `values` first. Blank lines
        // inside quotes are kept, as the test above sees only a record's first line. If the quote
        // is still open at the last line, the values found so far are the record.
        while (!Split(record, values) && i + 1 < lines.size()) {
            record += ends.value(i) + lines.at(i + 1);
            ++i;
        }
        records << values;
    }
    return records;
}
