#pragma once
#include <QString>
#include <QStringView>

// Numbers in grid cells, read exactly. A cell is a number when, with blanks,
// tabs, CR and LF around it removed, it is an optional sign, digits with at
// most one decimal point ("." or the user locale's separator) and at least
// one digit, and optionally an exponent ("e" or "E", a sign, digits). Keys
// compare by their digits, so no precision is lost however long a number is.
struct TNumberKey {
    bool number = false; // false: the text is no number (it counts as zero)
    int sign = 0;        // -1, 0 or 1
    QString digits;      // significant digits, no leading or trailing zeros
    qint64 exponent = 0; // value = sign * 0.digits * 10^exponent
    double value = 0;    // the value as a double
};

TNumberKey NumberKeyOfText(QStringView text);
// <0, 0, >0 as a is below, equal to or above b.
int CompareNumberKeys(const TNumberKey &a, const TNumberKey &b);
// Reads a number as above; false (and *value untouched) when the text is none.
bool TextToNumber(QStringView text, double *value);
// The text with blanks, tabs, CR and LF removed at both ends.
QStringView TrimCellText(QStringView text);
