#pragma once
#include <QString>

// The date and time of a script block's "--Object: ... - Script Date: "
// line: now, in the regional short date and long time format.
QString ScriptDateTime();

class TDirectDB;
// The "--Object: " lead of such a line as the connection's database reads it
// as a comment: MariaDB wants a blank after "--" ("-- Object: ").
QString ObjectCommentLead(const TDirectDB *connection);
