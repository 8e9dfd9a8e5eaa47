#pragma once
#include <QString>
#include <functional>

class QFont;
class QPrinter;
class QWidget;

// The print and font dialogs of the printing commands. Tests answer them
// through the handlers: while one is set it stands in for the dialog.
namespace PrintDialogs {
using PrinterHandler = std::function<bool(QPrinter &printer)>;
using FontHandler = std::function<bool(QFont &font)>;

void SetPrinterHandler(PrinterHandler handler);
void SetFontHandler(FontHandler handler);

// The print dialog on `printer`; true on OK.
bool AskPrinter(QPrinter &printer, QWidget *parent);
// The font dialog opened on `font`; on OK `font` is the chosen one.
bool AskFont(QFont &font, QWidget *parent);
// A printer to print on without asking: true at once when `printer` is an
// installed printer; a print into a PDF file (or no printer installed) shows
// the print dialog each time (its "Print to File" writes PDF).
bool EnsurePrinterTarget(QPrinter &printer, QWidget *parent);
} // namespace PrintDialogs
