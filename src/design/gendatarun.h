#pragma once
// The per-run records of TGenData, shared by its source files.
#include "design/gendata.h"

#include <QDate>
#include <QString>

#include <vector>

// The state of one parameter's sequence, carried from row to row.
struct TGenData::Sequence {
    qint64 number = 0;   // numeric sequence and numeric key: the last value
    QString text;        // mask sequence: the last value; dates: the start as a date list
    bool dateStarted = false;
    QDate startDate;
    int startMs = 0;
    qint64 k = 0;        // values given so far
};

// One bound parameter of the INSERT with its buffer and what its rule needs
// per row, worked out once when the run starts.
struct TGenData::Param {
    const TTDFieldInfo *rule = nullptr;
    QString columnName;
    TQueryParam qp;
    qint16 cType = SQL_C_CHAR;
    int typeClass = 5;
    int columnSize = 0;     // characters a text value may have
    int scale = 0;
    int sqlType = 0;
    // One slot per row of a batch (column-wise parameter arrays): character
    // values, narrow texts (numbers, bits, the NULL-only kinds), timestamps,
    // and the indicators of rows 2 and up (row 1's is qp.lengthOrIndicator
    // when rows go one by one).
    int wideStride = 0;          // characters per slot
    int narrowStride = 0;        // bytes per slot
    std::vector<char16_t> wide;
    std::vector<char> narrow;
    std::vector<SQL_TIMESTAMP_STRUCT> stamps;
    std::vector<qint64> indicators;
    // formatted numbers and dates
    qint64 low = 0;
    qint64 high = 10000;
    qint64 increment = 1;
    bool sequence = false;
    QDate rangeStart;
    QDate rangeEnd;
    int perDay = 1;
    bool dateOnly = false;        // a DATE column: no time of day
    bool badDateReported = false;
    QString scratch;
};
