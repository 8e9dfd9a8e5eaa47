/*
 * Builds the SQL type text of a column and stores column records as a fixed sequence of binary
 * fields. For the text, the driver's type entry is looked up first, and its create parameters
 * decide which of the column's sizes go in parentheses. The binary record holds no field names, so
 * WriteBinary and ReadBinary must handle the same fields in the same order.
 */
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "dbaccess/typeinfo.h"
#include "app/binfield.h"
#include "app/debuglog.h"

#include <QIODevice>

#include <type_traits>

namespace {
// Filler written behind the autoInc digit and as a text field of its own; ReadBinary does not look
// at what it says.
const QString kFutureUse = QStringLiteral("futureUse");
} // namespace

// The order of the tests matters, since they search for words inside the parameter text and the
// first match decides.
QString TypeSizeSuffix(const TDBFields &field, const QString &createParams)
{
    // A name such as "varchar(40)" already has its size and must not get a second one.
    if (field.TypeName.contains(QLatin1Char('(')))
        return QString();
    // Case and blanks are removed so that "Precision, Scale" and "precision,scale" give the same
    // result.
    const QString params = createParams.toLower().remove(QLatin1Char(' '));
    if (params.contains(QLatin1String("length")))
        return QStringLiteral("(%1)").arg(field.fSize);
    // An approximate number keeps its own precision: a size and scale given
    // to DOUBLE or FLOAT (MariaDB takes them) would round its values.
    if (field.SQLType == SQL_FLOAT || field.SQLType == SQL_REAL || field.SQLType == SQL_DOUBLE)
        return QString();
    // The scale alone is the digits of a second's fraction (TIMESTAMP(3)).
    if (params == QLatin1String("scale"))
        return field.ibScale > 0 ? QStringLiteral("(%1)").arg(field.ibScale) : QString();
    // Reached when scale comes with another parameter: precision 20 and scale 6 give "(20, 6)".
    if (params.contains(QLatin1String("scale")))
        return QStringLiteral("(%1, %2)").arg(field.cbPrecision).arg(field.ibScale);
    if (params.contains(QLatin1String("precision")))
        return QStringLiteral("(%1)").arg(field.cbPrecision);
    return QString();
}

// The name goes first because several driver types can share one SQL type code, and the code alone
// could pick a sibling with other create parameters.
const TSQLTypeInfo *ColumnTypeInfo(const TDirectDB *connection, const TDBFields &field)
{
    if (!connection)
        return nullptr;
    if (const TSQLTypeInfo *named = connection->FindTypeByName(field.TypeName))
        return named;
    return connection->FindType(field.SQLType, field.TypeName);
}

QString TDBFields::GetTypeText(const TDirectDB *connection) const
{
    const TSQLTypeInfo *type = ColumnTypeInfo(connection, *this);
    if (!type) {
        DebugLog(QStringLiteral("The datatype specified by field: '") + Name + QStringLiteral("' should be ")
                 + TypeName
                 + QStringLiteral(", however this type is not returned by SQLTypeInfo function. This could be a "
                                  "bug in the ODBC driver."));
        // A null connection ends here too. The word is returned in place of a type, so a caller
        // that builds SQL has to check for it.
        return QStringLiteral("ERROR");
    }
    // The column's own type name is used even when the entry was found by SQL type; the entry
    // supplies only the create parameters.
    return TypeName + TypeSizeSuffix(*this, type->createParams);
}

int TDBFields::WriteBinary(QIODevice &device) const
{
    int total = 0;
    total += WriteStringField(device, Name);
    total += WriteStringField(device, TypeName);
    total += WriteStringField(device, defaultValue);
    total += WriteStringField(device, (autoInc ? QStringLiteral("1") : QStringLiteral("0")) + kFutureUse);
    total += WriteStringField(device, kFutureUse);
    total += WriteIntField(device, fSize);
    total += WriteIntField(device, SQLType);
    total += WriteIntField(device, cbPrecision);
    total += WriteIntField(device, ibScale);
    total += WriteIntField(device, cbFetched);
    total += WriteIntField(device, oridinalPos);
    total += WriteBoolField(device, nullable);
    total += WriteBoolField(device, isLongData);
    total += WriteBoolField(device, onlyInModel);
    return total;
}

// Returns the number of bytes read, or -1 if a field came up short. The device is not moved back
// after a failure.
int TDBFields::ReadBinary(QIODevice &device)
{
    // Read into a copy, so that a damaged record changes nothing.
    TDBFields read = *this;
    int total = 0;
    // Once this is false the remaining reads are skipped, so nothing more is taken from the device
    // after the first bad field.
    bool whole = true;
    const auto text = [&](QString &value) {
        const int got = whole ? ReadStringField(device, value) : -1;
        // A text must account for at least 4 bytes, while integers and flags must take exactly 4.
        whole = whole && got >= 4;
        total += got > 0 ? got : 0;
    };
    const auto integer = [&](auto &value) {
        qint32 raw = 0;
        const int got = whole ? ReadIntField(device, raw) : -1;
        whole = whole && got == 4;
        total += got > 0 ? got : 0;
        // Integers are read as 32 bits whatever the width of the member, then cast to the member's
        // own type.
        value = static_cast<std::remove_reference_t<decltype(value)>>(raw);
    };
    const auto flag = [&](bool &value) {
        const int got = whole ? ReadBoolField(device, value) : -1;
        whole = whole && got == 4;
        total += got > 0 ? got : 0;
    };
    QString autoText, future;
    text(read.Name);
    text(read.TypeName);
    text(read.defaultValue);
    text(autoText);
    text(future);
    integer(read.fSize);
    integer(read.SQLType);
    integer(read.cbPrecision);
    integer(read.ibScale);
    integer(read.cbFetched);
    integer(read.oridinalPos);
    flag(read.nullable);
    flag(read.isLongData);
    flag(read.onlyInModel);
    if (!whole)
        return -1;
    // Only the first character counts, so "1futureUse" means true; an empty text means false.
    read.autoInc = !autoText.isEmpty() && autoText.at(0) == QLatin1Char('1');
    *this = read;
    return total;
}
