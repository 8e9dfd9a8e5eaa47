#pragma once
class QObject;
class QWidget;
class TfrmWork;

// Creates the editor assistance's windows that live for the whole run (the
// application-wide variable pick list, the code-template window, which loads
// the templates, and the main window's template pick list, in that order) and
// installs its commands: Format SQL, Convert to Code and Apply Code Template
// in the query windows, the template picked from the pick list (message
// 3046, kind 2), Tools > Code Template, and the catalog tips of the query
// windows.
void InstallCodeAssist(QWidget *mainWindow);

// Lists every template (shortcut, description) in the main window's pick
// list and shows it at the screen point (x, y); a pick notifies `notify`.
void ShowTemplateVariables(QObject *notify, int kind, int x, int y);

// Apply Code Template in a query window: the word before the caret replaced
// by its template, or the template pick list under the caret.
void ApplyCodeTemplateIn(TfrmWork *window);
// The template of pick-list row `row` expanded at the window's caret (in
// place of the selection).
void InsertPickedTemplate(TfrmWork *window, int row);
