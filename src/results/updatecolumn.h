#pragma once
#include <QString>

#include <optional>

// One column of a row handed to the update editor: its name, the value the
// row holds now and, when one was given, the value it should get. The caller
// creates the list and reads the results back from it.
struct TUpdateColumn {
    QString name;
    QString oldValue;
    bool oldIsNull = false; // the row holds NULL (oldValue is then empty)
    bool oldIsCut = false;  // the grid holds only the start of the value
    std::optional<QString> newValue; // no value: the column is not changed
};
