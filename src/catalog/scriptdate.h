#pragma once
#include <QString>

// The date and time of a script block's "--Object: ... - Script Date: "
// line: now, in the regional short date and long time format.
QString ScriptDateTime();
