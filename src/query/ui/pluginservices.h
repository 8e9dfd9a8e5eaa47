#pragma once

// Wires the database plug-ins into the parts that ask for them: the login
// dialog's plug-in list, the SQL variables of plug-in queries and the code
// templates applied to each statement of a query run.
void InstallPluginServices();
