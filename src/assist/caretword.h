#pragma once
#include <QString>

// The word that ends at `caret` in `text`: the letters, digits, dots,
// underscores, dollar and percent signs right before it (ASCII). Empty when
// the character before the caret is none of them.
QString GetWordBeforeCaret(const QString &text, int caret);
