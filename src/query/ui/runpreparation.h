#pragma once
#include <QString>

class TfrmWork;
class TfrmParam;

// The steps of a run's preparation that this folder adds to the query
// window: SQL variables and parameter values.

// The SQL variables of the window's connection replaced in `text`.
QString ReplaceRunVariables(TfrmWork *window, const QString &text);
// Asks for the parameter values of `text` with the window's "Query
// Parameter" dialog (made on first use, owned by the window). False when the
// user cancelled; `typed` receives the text as typed when it had parameters.
bool AskRunParameters(TfrmWork *window, QString *text, QString *typed);
// The window's parameter dialog, or null before its first run with parameters.
TfrmParam *ParameterDialogOf(TfrmWork *window);

// Installs both steps into the query window's services.
void InstallRunPreparation();
