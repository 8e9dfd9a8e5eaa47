#include "app/ui/printdialogs.h"

#include <QFont>
#include <QFontDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {
PrintDialogs::PrinterHandler &printerHandler()
{
    static PrintDialogs::PrinterHandler handler;
    return handler;
}

PrintDialogs::FontHandler &fontHandler()
{
    static PrintDialogs::FontHandler handler;
    return handler;
}
} // namespace

namespace PrintDialogs {

void SetPrinterHandler(PrinterHandler handler)
{
    printerHandler() = std::move(handler);
}

void SetFontHandler(FontHandler handler)
{
    fontHandler() = std::move(handler);
}

bool AskPrinter(QPrinter &printer, QWidget *parent)
{
    if (printerHandler())
        return printerHandler()(printer);
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("dlgPrint"));
    return dialog.exec() == QDialog::Accepted;
}

bool AskFont(QFont &font, QWidget *parent)
{
    if (fontHandler())
        return fontHandler()(font);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, parent);
    if (ok)
        font = chosen;
    return ok;
}

bool EnsurePrinterTarget(QPrinter &printer, QWidget *parent)
{
    // An installed printer takes the print at once. A PDF file is asked for
    // each time, so that a print never silently replaces the last one.
    if (printer.outputFormat() == QPrinter::NativeFormat && !QPrinterInfo::availablePrinterNames().isEmpty())
        return true;
    return AskPrinter(printer, parent);
}

} // namespace PrintDialogs
