#pragma once

class TfrmWork;
class TMainForm;
class QString;

// Installs the main window's named-query panel calls: the store of named
// queries, opening one in a query window and running one to the clipboard.
void InstallNamedQueryPanel();

// Whether a query window is connected with a named query's connection key
// and user.
bool QueryWindowMatchesNamedQuery(const TfrmWork *window, const QString &dataSource, const QString &user);

void OpenNamedQueryInWindow(TMainForm *form, const QString &fileName);
void RunNamedQueryToClipboard(TMainForm *form, const QString &fileName);
