#include "design/tdproposal.h"

#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "app/datetimeutil.h"
#include "app/debuglog.h"
#include "dbaccess/sqltypeclass.h"

#include <QDateTime>

#include <sql.h>

namespace {

// The field of `rules` whose name equals `name`, letter case aside; -1 none.
int FieldOf(const QList<TTDFieldInfo> &rules, const QString &name)
{
    for (int i = 0; i < rules.size(); ++i)
        if (rules.at(i).fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

bool TestDataAllowsDecimals(int sqlType)
{
    return sqlType != SQL_TINYINT && sqlType != SQL_BIGINT && sqlType != SQL_INTEGER && sqlType != SQL_SMALLINT;
}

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
    // Every column starts as random data, never NULL; a numeric column that
    // the database fills itself is left to it, wherever it stands.
    for (const TDBFields *f : *holder.fields) {
        TTDFieldInfo r;
        r.fieldName = f->Name;
        r.sqlType = f->SQLType;
        r.typeName = f->TypeName;
        r.precision = f->cbPrecision != 0 ? f->cbPrecision : f->fSize;
        r.scale = f->ibScale;
        r.sizeLimit = r.precision + r.scale - 1;
        // A driver may hand a boolean over as characters; its values are
        // still bits ("0"/"1" are what such a column takes).
        const QString type = f->TypeName.trimmed().toLower();
        if (type == QLatin1String("bool") || type == QLatin1String("boolean"))
            r.sqlType = SQL_BIT;
        r.typeClass = GetSQLTypeClass(qint16(r.sqlType));
        r.dataKind = kDataKindRandom;
        r.nullPercent = 0;
        r.tokenNumber = QStringLiteral("1");
        if (r.typeClass == kTypeClassNumeric) {
            if (f->autoInc) {
                r.autoNumber = true;
                r.dataKind = kDataKindFormatted;
            }
            r.allowDecimals = TestDataAllowsDecimals(r.sqlType);
        }
        rules << r;
    }

    // A column unique on its own (a one-column unique index, or the whole
    // primary key) is generated as a sequence.
    QStringList single;
    db->FillKeyInformation(&holder, true, false);
    if (holder.pkFields && holder.pkFields->size() == 1)
        single << holder.pkFields->first()->fieldName;
    if (db->FillIndexInformation(&holder, QString()) && holder.indexes)
        for (const TDBIndex *i : *holder.indexes)
            if (i->Unique && !i->ColNames.contains(QLatin1Char(',')))
                single << i->ColNames.trimmed();
    for (const QString &column : std::as_const(single)) {
        const int at = FieldOf(rules, column);
        if (at < 0) {
            DebugLog(QStringLiteral("Field name in the index does not match the fields in the list box. Inside "
                                    "TfrmTestData::fillFieldsInList()"));
            continue;
        }
        TTDFieldInfo &r = rules[at];
        r.unique = true;
        r.dataKind = kDataKindFormatted;
        if (r.typeClass == kTypeClassCharacter) {
            r.numericKey = true;
            r.seqStart = QStringLiteral("1");
        } else if (r.typeClass == kTypeClassDateTime) {
            // Days from today on; a time of day, 50 values a day, only where
            // the column keeps one.
            const QDate today = QDate::currentDate();
            r.start = today.toString(QStringLiteral("MM/dd/yyyy"));
            r.seqStart = DateTimeToCommaList(QDateTime(today, QTime(0, 0)));
            const bool dateOnly = r.sqlType == SQL_TYPE_DATE || r.sqlType == SQL_DATE;
            r.includeTime = !dateOnly;
            r.recordsPerDay = dateOnly ? QString() : QStringLiteral("50");
        }
    }

    // A foreign-key column reads its parent's column (and stays unique when
    // it is).
    if (holder.fkFields)
        for (const TFKField *fk : *holder.fkFields) {
            const int at = FieldOf(rules, fk->fkFieldName);
            if (at < 0)
                continue;
            TTDFieldInfo &r = rules[at];
            r.dataKind = kDataKindTable;
            r.foreignKey = true;
            r.inputOwner = fk->tableOwner;
            r.inputTable = fk->tableName;
            r.inputField = fk->fieldName;
        }
    return rules;
}
