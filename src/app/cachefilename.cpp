/*
 * Turns arbitrary text into a single file name and places it in the data folder's cache.
 * Characters that could split or hide the name are percent-encoded first, and the length limit is
 * then applied to the encoded form, because encoding makes the text longer.
 */
#include "app/cachefilename.h"
#include "app/datafolder.h"

#include <QCryptographicHash>

namespace {
constexpr int kMaxFileNameBytes = 255;

// "%" is encoded as well, so an escape cannot be confused with the same characters in the text:
// "a/b" gives "a%2Fb", while "a%2Fb" gives "a%252Fb". A dot matters only in first place, so ".."
// becomes "%2E.".
QString Encoded(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        const bool encode = c == QLatin1Char('%') || c == QLatin1Char('/') || c == QLatin1Char('\\') || u < 0x20
                            || u == 0x7f || (i == 0 && c == QLatin1Char('.'));
        if (encode)
            out += QLatin1Char('%') + QStringLiteral("%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}
} // namespace

QString SafeFileName(const QString &text, const QString &extension)
{
    const QString encoded = Encoded(text);
    if ((encoded + extension).toUtf8().size() <= kMaxFileNameBytes)
        return encoded + extension;
    // Too long: a prefix, "~" and the hash of the whole text.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(40));
    // The hash takes 40 characters and "~" one; with a 4-byte extension 210 bytes remain for the
    // prefix. The limit counts UTF-8 bytes, not QChars.
    const qsizetype room = kMaxFileNameBytes - 1 - hash.size() - extension.toUtf8().size();
    QString prefix;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        // Whole characters only (a surrogate pair stays together).
        qsizetype len = 1;
        if (encoded.at(i).isHighSurrogate() && i + 1 < encoded.size())
            len = 2;
        const qsizetype charBytes = encoded.mid(i, len).toUtf8().size();
        if (bytes + charBytes > room)
            break;
        prefix += encoded.mid(i, len);
        bytes += charBytes;
        // The loop's own ++i covers the first unit; this steps over the second half of a pair.
        i += len - 1;
    }
    return prefix + QLatin1Char('~') + hash + extension;
}

QString CacheFilePath(const QString &text, const QString &extension)
{
    return GetDataFolder() + QStringLiteral("cache/") + SafeFileName(text, extension);
}
