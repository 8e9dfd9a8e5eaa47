#include "design/tdproposal.h"

#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "dbaccess/sqltypeclass.h"

#include <sql.h>

namespace {

bool IsIntegerType(qint16 type)
{
    return type == SQL_INTEGER || type == SQL_SMALLINT || type == SQL_TINYINT || type == SQL_BIGINT
           || type == SQL_NUMERIC || type == SQL_DECIMAL;
}

bool IsCharacterType(qint16 type)
{
    return type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_WCHAR || type == SQL_WVARCHAR;
}

} // namespace

QString TestDataTableText(const TDirectDB *db, const QString &owner, const QString &name)
{
    if (owner.isEmpty())
        return name;
    const QString quote = db->identifierQuote.trimmed();
    const auto part = [&quote](const QString &text) {
        return quote.isEmpty() ? text : quote + QString(text).replace(quote, quote + quote) + quote;
    };
    return part(owner) + QLatin1Char('.') + part(name);
}

QList<TTDFieldInfo> ProposeTestDataRules(TDirectDB *db, const QString &owner, const QString &name, QString *error)
{
    QList<TTDFieldInfo> rules;
    TDBTableHolder holder;
    holder.Name = name;
    holder.Owner = owner;
    struct Cleanup {
        TDBTableHolder &h;
        ~Cleanup() { DeleteHolderLists(h); }
    } cleanup{holder};
    db->FillColumnInformation(&holder);
    if (!holder.fields || holder.fields->isEmpty()) {
        *error = QStringLiteral("The columns of the table ") + TestDataTableText(db, owner, name)
                 + QStringLiteral(" could not be read");
        return rules;
    }
    db->FillKeyInformation(&holder, true, false);
    QStringList keys;
    if (holder.pkFields)
        for (const TPKField *k : *holder.pkFields)
            keys << k->fieldName;
    // Columns that are unique on their own: a one-column key or unique index.
    QStringList single;
    if (keys.size() == 1)
        single << keys.first();
    if (db->FillIndexInformation(&holder, QString()) && holder.indexes)
        for (const TDBIndex *i : *holder.indexes)
            if (i->Unique && !i->ColNames.contains(QLatin1Char(',')))
                single << i->ColNames.trimmed();
    for (const TDBFields *f : *holder.fields) {
        TTDFieldInfo r;
        r.fieldName = f->Name;
        r.sqlType = f->SQLType;
        r.typeName = f->TypeName;
        r.precision = f->cbPrecision != 0 ? f->cbPrecision : f->fSize;
        r.scale = f->ibScale;
        r.sizeLimit = f->fSize;
        // A driver may hand a boolean over as characters; its values are
        // still bits ("0"/"1" are what such a column takes).
        const QString type = f->TypeName.trimmed().toLower();
        if (type == QLatin1String("bool") || type == QLatin1String("boolean"))
            r.sqlType = SQL_BIT;
        r.typeClass = GetSQLTypeClass(qint16(r.sqlType));
        r.nullPercent = f->nullable ? 30 : 0;
        r.dataKind = kDataKindRandom;
        const TFKField *parent = nullptr;
        if (holder.fkFields)
            for (const TFKField *fk : *holder.fkFields)
                if (fk->fkFieldName == f->Name)
                    parent = fk;
        if (parent) {
            r.dataKind = kDataKindTable;
            r.foreignKey = true;
            r.inputOwner = parent->tableOwner;
            r.inputTable = parent->tableName;
            r.inputField = parent->fieldName;
        } else if (single.contains(f->Name) && (f->autoInc || IsIntegerType(f->SQLType))) {
            r.dataKind = kDataKindFormatted;
            r.unique = true;
            r.autoNumber = f->autoInc;
            r.nullPercent = 0;
        } else if (single.contains(f->Name) && IsCharacterType(f->SQLType)) {
            r.dataKind = kDataKindFormatted;
            r.unique = true;
            r.numericKey = true;
            r.seqStart = QStringLiteral("1");
            r.nullPercent = 0;
        }
        rules << r;
    }
    return rules;
}
