#pragma once
#include <QtGlobal>

// The entry behind one item of an object tick list: the object's kind and
// its position in the collection the list was built from (the table
// collection for tables and views, the procedure collection for
// procedures). The code that empties the list frees its entries.
class TScriptListObject
{
public:
    static constexpr char Table = 'T';
    static constexpr char View = 'V';
    static constexpr char Procedure = 'P';

    TScriptListObject() = default;
    TScriptListObject(char kind, qint32 index) : kind(kind), index(index) {}

    char kind = 0;
    qint32 index = 0;
};
