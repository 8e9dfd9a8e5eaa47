// The query window's commands of the editor assistance: Format SQL, Convert
// to Code and Apply Code Template, reached through the query window services.
#include "query/ui/frmwork.h"
#include "query/querywindowservices.h"

#include "app/ui/iquerywindow.h"
#include "app/msgbox.h"

#include <QAction>
#include <QMenu>
#include <Qsci/qsciscintilla.h>

void TfrmWork::BuildEditorAssistMenu()
{
    ppmFormatSQL = new QAction(QStringLiteral("Format SQL"), this);
    ppmFormatSQL->setObjectName(QStringLiteral("ppmFormatSQL"));
    ConverttoCode1 = new QAction(QStringLiteral("Convert to Code"), this);
    ConverttoCode1->setObjectName(QStringLiteral("ConverttoCode1"));
    connect(ppmFormatSQL, &QAction::triggered, this, &TfrmWork::ppmFormatSQLClick);
    connect(ConverttoCode1, &QAction::triggered, this, &TfrmWork::ConverttoCode1Click);
    // Both sit in the editor's pop-up (ppmQuery).
}

QString TfrmWork::EditorLineEnd() const
{
    switch (txtQuery->eolMode()) {
    case QsciScintilla::EolWindows:
        return QStringLiteral("\r\n");
    case QsciScintilla::EolMac:
        return QStringLiteral("\r");
    default:
        return QStringLiteral("\n");
    }
}

void TfrmWork::ppmFormatSQLClick()
{
    const auto &format = QueryWindowServices().formatSql;
    if (!format) {
        ShowInfo(FeatureNotAvailableText());
        return;
    }
    const bool whole = !txtQuery->hasSelectedText();
    const QString text = whole ? txtQuery->text() : txtQuery->selectedText();
    const QString formatted = format(text, EditorLineEnd());
    txtQuery->beginUndoAction();
    if (whole)
        txtQuery->selectAll(true);
    txtQuery->replaceSelectedText(formatted);
    txtQuery->endUndoAction();
    if (whole)
        txtQuery->setCursorPosition(0, 0);
}

void TfrmWork::ConverttoCode1Click()
{
    const auto &convert = QueryWindowServices().convertToCode;
    if (!convert) {
        ShowInfo(FeatureNotAvailableText());
        return;
    }
    const QString selected = txtQuery->selectedText();
    convert(this, (selected.isEmpty() ? txtQuery->text() : selected).trimmed());
}

void TfrmWork::ApplyCodeTemplate()
{
    if (const auto &apply = QueryWindowServices().applyCodeTemplate)
        apply(this);
    else
        IQueryWindow::ApplyCodeTemplate();
}
