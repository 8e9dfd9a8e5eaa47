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
    // The editor's own pop-up with the assistance commands after it.
    txtQuery->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(txtQuery, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu *menu = txtQuery->createStandardContextMenu();
        if (!menu)
            menu = new QMenu(txtQuery);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addSeparator();
        ppmFormatSQL->setEnabled(bool(QueryWindowServices().formatSql));
        menu->addAction(ppmFormatSQL);
        QMenu *extended = menu->addMenu(QStringLiteral("Extended Copy"));
        extended->setObjectName(QStringLiteral("ExtendedCopy1"));
        ConverttoCode1->setEnabled(bool(QueryWindowServices().convertToCode));
        extended->addAction(ConverttoCode1);
        menu->popup(txtQuery->mapToGlobal(at));
    });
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
