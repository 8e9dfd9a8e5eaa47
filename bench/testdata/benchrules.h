#pragma once
// The rules of the test-data benchmarks for t(id, code, name, city, amount,
// created, parent_id): a sequence, a padded key, a mask, a sample file's
// field, a range with decimals, a date range and the ids of p.
#include "design/tdfieldinfo.h"

#include <QList>
#include <QString>

inline QList<TTDFieldInfo> BenchRules(const QString &sampleFile)
{
    auto rule = [](const char *name, int kind) {
        TTDFieldInfo r;
        r.fieldName = QLatin1String(name);
        r.dataKind = qint8(kind);
        r.nullPercent = 0;
        return r;
    };
    TTDFieldInfo id = rule("id", 2);
    id.unique = true;
    TTDFieldInfo code = rule("code", 2);
    code.unique = true;
    code.numericKey = true;
    code.padding = QStringLiteral("0");
    TTDFieldInfo name = rule("name", 2);
    name.format = QStringLiteral("$^^^^^ $^^^^^^^");
    TTDFieldInfo city = rule("city", 3);
    city.inputFile = sampleFile;
    city.tokenNumber = QStringLiteral("2");
    TTDFieldInfo amount = rule("amount", 2);
    amount.start = QStringLiteral("1");
    amount.end = QStringLiteral("20000");
    amount.allowDecimals = true;
    TTDFieldInfo created = rule("created", 2);
    created.start = QStringLiteral("2000,1,1,0,0,0,0,");
    created.end = QStringLiteral("2025,1,1,0,0,0,0,");
    TTDFieldInfo parent = rule("parent_id", 4);
    parent.inputTable = QStringLiteral("p");
    parent.inputField = QStringLiteral("id");
    return {id, code, name, city, amount, created, parent};
}
