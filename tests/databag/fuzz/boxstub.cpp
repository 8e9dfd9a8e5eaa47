// The fuzz builds link only the container code: a message box has no one to
// show it to there.
#include "app/msgbox.h"

void ShowError(const QString &) {}
