#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Sum, minimum, maximum and average of a column range of numbers.
struct TQuickMath {
    double sum = 0;
    double min = 0;
    double max = 0;
    double avg = 0;
    int count = 0;
};

// Nothing when fewer than two values are given or any value is no number
// (empty cells and text included).
std::optional<TQuickMath> ComputeQuickMath(const QStringList &values);
// "Quick Math", 23 blanks, then the "Sum: ", "Min: ", "Max: ", "Avg: " lines
// (CR LF after each), numbers with up to 15 significant digits.
QString QuickMathText(const TQuickMath &math);

// The character count a column is fitted to: at least 4, the longest trimmed
// text, a text longer than `maxCellSize` counting as 35, at most 100.
int FitColumnLength(const QStringList &texts, int maxCellSize);

// Whether a column of this SQL type holds bytes shown as hexadecimal text.
bool IsBinarySqlType(int sqlType);
// The bytes a cell stands for: binary types (-2, -3, -4) are decoded from
// their hexadecimal text; for an unknown type (10000) a text longer than 20
// characters of an even number of hexadecimal digits is decoded too. False
// otherwise, or when the text is no valid hexadecimal for a binary type.
bool CellBytes(const QString &text, int sqlType, QByteArray *bytes);

// The part of a file name made from key values: "/", "\", control characters
// become "_"; "", "." and ".." become "_" too, so the name stays one plain
// name inside its folder.
QString SafeFileNamePart(const QString &text);
// An extension of letters and digits only (a leading "." dropped); empty when
// anything else is in it.
QString SafeExtension(const QString &extension);
