#include "app/binfield.h"
#include "testenv.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

namespace {
QByteArray Hex(const char *hex) { return QByteArray::fromHex(hex); }

// A device that reads from memory but, like a pipe, cannot tell its size, and
// records the largest piece any read asked for.
class PipeDevice : public QIODevice
{
public:
    explicit PipeDevice(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    qint64 largestRequest = 0;

protected:
    qint64 readData(char *out, qint64 maxlen) override
    {
        largestRequest = std::max(largestRequest, maxlen);
        const qint64 n = std::min<qint64>(maxlen, m_data.size() - m_pos);
        memcpy(out, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_pos = 0;
};
} // namespace

TEST(BinaryFields, WrittenByteForByte)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    EXPECT_EQ(WriteIntField(buf, 1), 4);
    EXPECT_EQ(WriteIntField(buf, -1), 4);
    EXPECT_EQ(WriteBoolField(buf, true), 4);
    EXPECT_EQ(WriteBoolField(buf, false), 4);
    EXPECT_EQ(WriteStringField(buf, QStringLiteral("abc")), 7);
    EXPECT_EQ(WriteStringField(buf, QString()), 4);
    EXPECT_EQ(WriteStringField(buf, QStringLiteral("\u00e9")), 6); // UTF-8: two bytes
    EXPECT_EQ(WriteCharBufferField(buf, "xy"), 6);
    EXPECT_EQ(WriteIntField(buf, 0x12345678), 4);
    EXPECT_EQ(buf.data().toHex(' ').toStdString(),
              "01 00 00 00 ff ff ff ff 01 00 00 00 00 00 00 00 03 00 00 00 61 62 63 00 00 00 00 "
              "02 00 00 00 c3 a9 02 00 00 00 78 79 78 56 34 12");
}

TEST(BinaryFields, ReadBack)
{
    QByteArray data = Hex("01000000" "ffffffff" "02000000" "ffffffff" "00000000" // ints and flags
                          "03000000616263" "00000000"                             // "abc", ""
                          "0500000061620063ff" "07000000");                      // zero byte inside, next field
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    qint32 i = 0;
    bool flag = false;
    QString text;
    EXPECT_EQ(ReadIntField(buf, i), 4);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(ReadIntField(buf, i), 4);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(ReadBoolField(buf, flag), 4);
    EXPECT_TRUE(flag); // a stored 2
    EXPECT_EQ(ReadBoolField(buf, flag), 4);
    EXPECT_TRUE(flag); // a stored -1
    EXPECT_EQ(ReadBoolField(buf, flag), 4);
    EXPECT_FALSE(flag);
    EXPECT_EQ(ReadStringField(buf, text), 7);
    EXPECT_EQ(text.toStdString(), "abc");
    EXPECT_EQ(ReadStringField(buf, text), 4);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(ReadStringField(buf, text), 9); // all five bytes consumed
    EXPECT_EQ(text.toStdString(), "ab");
    EXPECT_EQ(ReadIntField(buf, i), 4);
    EXPECT_EQ(i, 7);
    // At the end: nothing more, an integer of 0.
    EXPECT_EQ(ReadIntField(buf, i), 0);
    EXPECT_EQ(i, 0);
}

TEST(BinaryFields, RefusedLengthsAndTheNextField)
{
    struct Case {
        const char *lengthHex;
    } cases[] = {{"01c2eb0b"}, /* 200,000,001 */ {"ffffffff"} /* -1 */, {"00000080"} /* INT_MIN */,
                 {"ffffff7f"} /* INT_MAX */};
    for (const Case &c : cases) {
        QByteArray data = Hex(c.lengthHex) + Hex("2a000000") + QByteArray(16, 'z');
        QBuffer buf(&data);
        buf.open(QIODevice::ReadOnly);
        QString text;
        EXPECT_EQ(ReadStringField(buf, text), -1) << c.lengthHex;
        EXPECT_EQ(text.toStdString(), "___ERROR___");
        EXPECT_EQ(buf.pos(), 4);
        qint32 next = 0;
        EXPECT_EQ(ReadIntField(buf, next), 4);
        EXPECT_EQ(next, 42) << c.lengthHex;
    }
}

TEST(BinaryFields, LongestAcceptedLengthIsReadWhole)
{
    // 200,000,000 is the largest length accepted; a file that holds the bytes reads fine.
    const QString path = testenv::NewFolder() + QStringLiteral("/big.bin");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Hex("00c2eb0b"));
        ASSERT_TRUE(f.resize(4 + qint64(kMaxCountedTextLength))); // sparse zeros
        f.seek(4);
        f.write("x");
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString text;
    EXPECT_EQ(ReadStringField(f, text), 4 + kMaxCountedTextLength);
    EXPECT_EQ(text.toStdString(), "x"); // ends at the first zero byte
    EXPECT_TRUE(f.atEnd());
}

TEST(BinaryFields, TruncatedOrHostileFilesFailWithoutGarbage)
{
    // A body that the end of the file cuts short: refused, nothing read.
    QByteArray cut = Hex("0a000000") + "abc";
    QBuffer buf(&cut);
    buf.open(QIODevice::ReadOnly);
    QString text;
    EXPECT_EQ(ReadStringField(buf, text), -1);
    EXPECT_EQ(text.toStdString(), "___ERROR___");

    // A length field cut short reads as an empty text with the bytes present.
    QByteArray half = Hex("0300");
    QBuffer halfBuf(&half);
    halfBuf.open(QIODevice::ReadOnly);
    EXPECT_EQ(ReadStringField(halfBuf, text), 2);
    EXPECT_TRUE(text.isEmpty());

    // A device that cannot tell its size: a huge length within the limit is
    // read in pieces, so only what arrives is held, and the shortfall fails.
    PipeDevice pipe(Hex("00e1f505") + QByteArray(100, 'q')); // 100,000,000 claimed
    EXPECT_EQ(ReadStringField(pipe, text), -1);
    EXPECT_EQ(text.toStdString(), "___ERROR___");
    EXPECT_LE(pipe.largestRequest, 1 << 20);

    // Random garbage never crashes and never yields more than the file holds.
    for (int seed = 1; seed < 200; ++seed) {
        QByteArray junk;
        quint32 x = quint32(seed) * 2654435761u;
        for (int i = 0; i < 64; ++i) {
            x = x * 1103515245u + 12345u;
            junk.append(char(x >> 24));
        }
        QBuffer jb(&junk);
        jb.open(QIODevice::ReadOnly);
        while (!jb.atEnd()) {
            const qint64 before = jb.pos();
            const int got = ReadStringField(jb, text);
            ASSERT_LE(got, 64);
            ASSERT_GT(jb.pos(), before);
            ASSERT_LE(text.size(), 64);
        }
    }
}

TEST(BinaryFields, CharBuffers)
{
    QByteArray data = Hex("03000000616263") + Hex("05000000") + "hello" + Hex("09000000");
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    char small[6];
    memset(small, 'z', sizeof small);
    EXPECT_EQ(ReadCharBufferField(buf, small, sizeof small), 7);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(small[4], 'z'); // only n + 1 bytes touched
    char tiny[5];
    EXPECT_EQ(ReadCharBufferField(buf, tiny, sizeof tiny), -1); // "hello" needs 6
    EXPECT_STREQ(tiny, "");
    qint32 next = 0;
    EXPECT_EQ(ReadIntField(buf, next), 4); // the text was skipped in step
    EXPECT_EQ(next, 9);
}

TEST(BinaryFields, RoundTripThroughAFile)
{
    const QString path = testenv::NewFolder() + QStringLiteral("/fields.bin");
    const QString texts[] = {QString(), QStringLiteral("plain"), QStringLiteral("Gr\u00fc\u00dfe \u4e2d"),
                             QString(3000, QLatin1Char('x'))};
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QString &t : texts)
            ASSERT_GT(WriteStringField(f, t), 0);
        ASSERT_EQ(WriteIntField(f, -123456), 4);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    for (const QString &t : texts) {
        QString back;
        EXPECT_EQ(ReadStringField(f, back), 4 + t.toUtf8().size());
        EXPECT_EQ(back, t);
    }
    qint32 last = 0;
    EXPECT_EQ(ReadIntField(f, last), 4);
    EXPECT_EQ(last, -123456);

    // Writes to a device opened only for reading fail and say so.
    EXPECT_EQ(WriteIntField(f, 1), -1);
    EXPECT_EQ(WriteStringField(f, QStringLiteral("abc")), -1);
}
