#pragma once
#include <QStringView>
#include <QtGlobal>

// Whether the `bytes` characters at `text` are a plain decimal number
// (digits, sign, point, exponent) that parses whole into `value`.
bool ParseNumberText(const char *text, qint64 bytes, double *value);

// `text` read as a number in the C locale (no group separators, outer
// blanks ignored), as QString::toDouble reads it; `ok` tells whether it was
// one. Plain decimal texts are parsed without going through QLocale.
double CLocaleToDouble(QStringView text, bool *ok);
