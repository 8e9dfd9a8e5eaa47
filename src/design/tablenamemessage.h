#pragma once
#include <QString>

// What message 3031 carries in its lParam: a table that a picker or a
// designer hands to a window, owner and name apart (the owner empty when the
// table has none). Valid only while the message is being sent.
struct TTableNameMessage {
    QString Owner;
    QString Name;
    // Where the table stands among those sent together ("Add All"): the
    // 1-based place and the count; 0 and 0 for a table sent alone.
    int Place = 0;
    int Count = 0;
    // Owner, ".", name; the name alone without an owner.
    QString QualifiedName() const { return Owner.trimmed().isEmpty() ? Name : Owner + QLatin1Char('.') + Name; }
};
