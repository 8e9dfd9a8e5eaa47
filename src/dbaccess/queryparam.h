#pragma once
#include <QtGlobal>

// The record behind one ODBC statement parameter bound with SQLBindParameter.
// The value buffer is lent to the record: whoever allocates it frees it, and
// destroying the record never frees it.
class TQueryParam
{
public:
    enum Direction : qint16 { Input = 1, InputOutput = 2, Output = 4, ReturnValue = 5 };

    TQueryParam() = default;
    ~TQueryParam() = default; // leaves `value` to its allocator

    qint16 sqlType = 0;       // parameter type for SQLBindParameter
    qint32 size = 0;          // column size (or the bound value's length)
    qint16 decimalDigits = 0;
    void *value = nullptr;    // not owned
    // Length/indicator cell for SQLBindParameter: -3 terminated text, -1 NULL,
    // a byte length or a data-at-execution length. It has the width of SQLLEN
    // (64 bits), so its address can be handed to the driver as it is.
    qint64 lengthOrIndicator = 0;
    qint16 direction = Input;
};
