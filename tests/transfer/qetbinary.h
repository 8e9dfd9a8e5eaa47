/*
 * Each builder fills a zeroed fixed-size record at set offsets, then returns one type byte, the
 * record and the variable-length parts whose sizes the record holds. Offsets count from the
 * record, so a field sits one byte later in the result. A fixture's newer flag picks the longer
 * layout.
 */
#pragma once
// Export templates in their older binary forms, built byte by byte, for the
// template tests and the template editor's tests.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QtEndian>


inline void putInt32(QByteArray &b, int offset, qint32 v) { qToLittleEndian<qint32>(v, b.data() + offset); }

// Overwrites as many bytes as the text has, so the record keeps its length and the zeros after the
// text end it. Text longer than its slot would run into the next field.
inline void putText(QByteArray &b, int offset, const QByteArray &text) { b.replace(offset, text.size(), text); }

struct TextFixture {
    bool newer = false;
    QByteArray fileName = "/data/out.txt";
    QByteArray separator = ",";
    QByteArray suid = "scott";
    QByteArray spwd = "tiger";
    QByteArray sdsn = "Sales";
    char fixedLen = '0', incTitle = '1', writeNULLs = '0';
    QByteArray sql = "select * from t";
};

inline QByteArray textBinary(const TextFixture &f)
{
    QByteArray record(f.newer ? 1480 : 520, '\0');
    putInt32(record, 0, qint32(f.sql.size()));
    putText(record, 4, f.fileName);
    putText(record, 260, f.separator);
    putText(record, 324, f.suid);
    putText(record, 388, f.spwd);
    putText(record, 452, f.sdsn);
    if (f.newer)
        record.replace(516, 960, QByteArray(960, 'x')); // never read, enclosing text or not
    // The 960 extra bytes push the flags back: 516 + 960 = 1476.
    const int flags = f.newer ? 1476 : 516;
    record[flags] = f.fixedLen;
    record[flags + 1] = f.incTitle;
    record[flags + 2] = f.writeNULLs;
    return QByteArray(1, '1') + record + f.sql;
}

struct OdbcFixture {
    bool newer = false;
    char type = '0';
    QByteArray suid = "scott", spwd = "tiger", sdsn = "Source";
    QByteArray tuid = "postgres", tpwd = "pg", tdsn = "Target";
    QByteArray oTable = "orders", oOwner = "sales+dbo";
    QByteArray sourceSQL = "select a, b from s";
    QByteArray targetSQL = "insert into orders (a) values (?)";
    QList<QPair<QByteArray, qint16>> fields{{"a", 1}, {"", 0}};
};

inline QByteArray odbcBinary(const OdbcFixture &f)
{
    QByteArray record(f.newer ? 2572 : 652, '\0');
    putInt32(record, 0, qint32(f.sourceSQL.size()));
    putInt32(record, 4, qint32(f.targetSQL.size()));
    putInt32(record, 8, qint32(f.fields.size()));
    putText(record, 12, f.suid);
    putText(record, 76, f.spwd);
    putText(record, 140, f.sdsn);
    // The newer layout has two gaps of 960 bytes, left zero here: one before the target fields
    // (204 + 960 = 1164), another before the table name (396 + 1920 = 2316).
    putText(record, f.newer ? 1164 : 204, f.tuid);
    putText(record, f.newer ? 1228 : 268, f.tpwd);
    putText(record, f.newer ? 1292 : 332, f.tdsn);
    putText(record, f.newer ? 2316 : 396, f.oTable);
    putText(record, f.newer ? 2444 : 524, f.oOwner);
    QByteArray bytes = QByteArray(1, f.type) + record + f.sourceSQL + f.targetSQL;
    for (const auto &[name, transfer] : f.fields) {
        // 128 bytes of zero-padded name, then a 16-bit little-endian number: {"a", 1} ends in 01
        // 00.
        QByteArray entry(130, '\0');
        putText(entry, 0, name);
        qToLittleEndian<qint16>(transfer, entry.data() + 128);
        bytes += entry;
    }
    return bytes;
}
