// The result area's record form view: the navigator, the fields of a
// result's columns, the record shown and the form's Save.
#include "results/ui/resultarea.h"
#include "results/ui/gridcellpainter.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "results/cutvalue.h"
#include "results/resultcells.h"
#include "results/gridtools.h"
#include "results/ui/virtualstringgrid.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <algorithm>

namespace {

// Form field keys: typing marks the field, Escape restores the record,
// Alt+Left and Alt+Right move.
class TFormKeyRelay : public QObject
{
public:
    // The parent is the form's content widget, so the relay lives no longer than the fields'
    // container.
    TFormKeyRelay(TResultArea *area, TVirtualStringGrid *grid, QObject *parent)
        : QObject(parent)
        , m_area(area)
        , m_grid(grid)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QPointer<TResultArea> m_area; // gone before the grids when the window closes
    // Turns null when the grid is destroyed; eventFilter tests it before acting on a key.
    QPointer<TVirtualStringGrid> m_grid;
};

QWidget *sheetOf(TVirtualStringGrid *grid)
{
    return grid ? grid->parentWidget() : nullptr;
}

// The sheet is the common parent of the grid, its navigator and its scroll box, so the grid alone
// is enough to find the others by object name. A null grid or one without a parent gives null.
QWidget *navigatorOf(TVirtualStringGrid *grid)
{
    QWidget *sheet = sheetOf(grid);
    return sheet ? sheet->findChild<QWidget *>(QStringLiteral("pnlNavigator")) : nullptr;
}

QScrollArea *scrollBoxOf(TVirtualStringGrid *grid)
{
    QWidget *sheet = sheetOf(grid);
    return sheet ? sheet->findChild<QScrollArea *>(QStringLiteral("sbxForm")) : nullptr;
}

// The isValid test matters because a missing property also converts to 0. In the navigator the
// tags 1 to 4 are the moves, 1000 is Save, 10000 the record number and 10001 the count; in the
// form, field n has tag n and its caption -n.
QWidget *tagged(QWidget *parent, int tag)
{
    if (!parent)
        return nullptr;
    for (QWidget *w : parent->findChildren<QWidget *>())
        if (w->property("Tag").isValid() && w->property("Tag").toInt() == tag)
            return w;
    return nullptr;
}

// The search goes through all levels and so also meets captions and the inner widgets of the
// scroll box and memos. The type test and the positive tag leave just the value fields.
QList<QWidget *> formFields(QWidget *scrollBox)
{
    QList<QWidget *> fields;
    if (!scrollBox)
        return fields;
    for (QWidget *w : scrollBox->findChildren<QWidget *>())
        if ((qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w)) && w->property("Tag").toInt() > 0)
            fields << w;
    return fields;
}

// A widget that is neither kind of editor counts as read-only, so the key relay does not mark it.
bool fieldReadOnly(QWidget *field)
{
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        return edit->isReadOnly();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(field))
        return memo->isReadOnly();
    return true;
}

// The user typed into the field (or pasted, cut, undid) since the record was shown.
bool fieldChanged(QWidget *field)
{
    // The property comes from the key relay. The editor's own modified flag also catches an edit
    // without a key press, such as a paste from the context menu.
    if (field->property("changed").toBool())
        return true;
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        return edit->isModified();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(field))
        return memo->document()->isModified();
    return false;
}

QString fieldText(QWidget *field)
{
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        return edit->text();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(field))
        return memo->toPlainText();
    return QString();
}

// A NULL shows as the grid and the text result show it: "NULL" in grey
// italics, which is no text of the field (an unchanged field keeps the NULL;
// the string 'NULL' shows as plain text). Typing into the field ends the mark.
void setNullMark(QWidget *field, bool isNull)
{
    QFont font = field->font();
    font.setItalic(isNull);
    field->setFont(font);
    // A placeholder is drawn only while the field is empty and is not part of its text, so
    // fieldText does not return the word NULL for it.
    const QString placeholder = isNull ? QStringLiteral("NULL") : QString();
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        edit->setPlaceholderText(placeholder);
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(field))
        memo->setPlaceholderText(placeholder);
    QPalette p = field->palette();
    p.setColor(QPalette::PlaceholderText, TGridCellPainter::NullTextColor());
    field->setPalette(p);
    field->setToolTip(isNull ? QStringLiteral("NULL") : QString());
    // Lets the key relay see that the mark is still on and take it off at the first typed key.
    field->setProperty("formNull", isNull);
}

void setFieldColour(QWidget *field, const QColor &colour)
{
    QPalette p = field->palette();
    p.setColor(QPalette::Base, colour);
    field->setPalette(p);
}

// A cut value's field: its text in the red of the grid's cut mark, the
// grid's words in its tool tip; an uncut one in the style's colour (its tool
// tip is the NULL mark's).
void MarkCutField(QWidget *field, bool cut, const QString &why)
{
    QPalette p = field->palette();
    p.setColor(QPalette::Text, cut ? QColor(192, 0, 0) : QApplication::palette().color(QPalette::Text));
    field->setPalette(p);
    // An uncut field's tool tip is left alone, because setNullMark has already set or emptied it.
    if (cut)
        field->setToolTip(why);
}

// The limits are exclusive: size 9 gives 100 pixels, 10 gives 150 and 99 gives 300. From 100 on
// the caller's maximum applies.
int editWidthForSize(int size, int maximum)
{
    if (size < 10)
        return 100;
    if (size < 30)
        return 150;
    if (size < 50)
        return 200;
    if (size < 100)
        return 300;
    return maximum;
}

// Returning true swallows the key; returning false passes it on to the field, which then does its
// own editing.
bool TFormKeyRelay::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() != QEvent::KeyPress || !m_grid || !m_area)
        return false;
    auto *key = static_cast<QKeyEvent *>(e);
    auto *field = qobject_cast<QWidget *>(watched);
    // Alt keys are handled before the read-only test, so the user can move between records from a
    // field that cannot be edited. Other Alt combinations pass through without marking the field.
    if (key->modifiers() & Qt::AltModifier) {
        if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) {
            QWidget *nav = navigatorOf(m_grid);
            QWidget *save = tagged(nav, 1000);
            // With Shift held too, pending changes are saved before the move. A save that fails
            // leaves the button showing, and the move below then asks about the changes.
            if ((key->modifiers() & Qt::ShiftModifier) && save && save->isVisible())
                m_area->FormNavigatorClick(m_grid, 1000);
            m_area->FormNavigatorClick(m_grid, key->key() == Qt::Key_Left ? 2 : 3);
            return true;
        }
        return false;
    }
    if (!field || fieldReadOnly(field))
        return false;
    if (key->key() == Qt::Key_Escape) {
        QWidget *nav = navigatorOf(m_grid);
        // Escape drops the marks and hides Save, then fills the fields again from the grid row on
        // screen. Without a navigator to tell that row, record 1 is shown.
        m_area->ClearFormChangeMarks(scrollBoxOf(m_grid));
        if (QWidget *save = tagged(nav, 1000))
            save->hide();
        m_area->ShowFormRecord(m_grid, nav ? nav->property("shownRow").toInt() : 1);
        return true;
    }
    // Arrow and function keys carry no text and so do not mark the field. Backspace and Delete are
    // named because they change the field whatever text they carry.
    if (!key->text().isEmpty() || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
        if (field->property("formNull").toBool())
            setNullMark(field, false);
        setFieldColour(field, Qt::yellow);
        field->setProperty("changed", true);
        if (QWidget *save = tagged(navigatorOf(m_grid), 1000))
            save->show();
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Record form view

void TResultArea::BuildRecordNavigator(QWidget *sheet, TNewlyAddedResultControls &controls)
{
    auto *layout = qobject_cast<QBoxLayout *>(sheet->layout());
    auto *panel = new QWidget(sheet);
    panel->setObjectName(QStringLiteral("pnlNavigator"));
    panel->setProperty("Tag", 5000);
    panel->setFixedHeight(39);
    int left = 7;
    const auto addButton = [&](const QString &name, const QString &caption, const QString &hint, int tag) {
        auto *button = new QToolButton(panel);
        button->setObjectName(name);
        button->setText(caption);
        button->setToolTip(hint);
        button->setProperty("Tag", tag);
        // Each button is 25 wide with a gap of 7: the first two stand at 7 and 39, and the label
        // after them starts at 71.
        button->setGeometry(left, 7, 25, 25);
        left += 25 + 7;
        // The grid is looked up at each click and not captured, so the navigator can be built
        // before the sheet has one.
        connect(button, &QToolButton::clicked, this, [this, sheet, tag] {
            FormNavigatorClick(sheet->findChild<TVirtualStringGrid *>(), tag);
        });
        return button;
    };
    addButton(QStringLiteral("btnFirst"), QStringLiteral("|<"), QStringLiteral("Move cursor to the first record"), 1);
    addButton(QStringLiteral("btnPrevious"), QStringLiteral("<"),
              QStringLiteral("Move cursor to the previous record (ALT + Left Arrow)"), 2);
    auto *label = new QLabel(QStringLiteral("Displaying record #"), panel);
    label->adjustSize();
    label->move(left, 14);
    left += label->width() + 7;
    auto *number = new QLineEdit(QStringLiteral("1"), panel);
    number->setObjectName(QStringLiteral("txtRecordNumber"));
    number->setProperty("Tag", 10000);
    number->setToolTip(QStringLiteral("Enter new cursor position and hit the enter key."));
    number->setGeometry(left, 11, 75, number->sizeHint().height());
    left += 75 + 7;
    // Enter sends the edit's own tag, 10000, and FormNavigatorClick then reads the typed number
    // from the edit.
    connect(number, &QLineEdit::returnPressed, this,
            [this, sheet] { FormNavigatorClick(sheet->findChild<TVirtualStringGrid *>(), 10000); });
    // The blanks reserve room for the number. The buttons to the right are placed once from this
    // width, and ShowRecordPosition later resizes only the label.
    auto *count = new QLabel(QStringLiteral("of            "), panel);
    count->setObjectName(QStringLiteral("lblRecordCount"));
    count->setProperty("Tag", 10001);
    count->adjustSize();
    count->move(left, 14);
    left += count->width() + 7;
    addButton(QStringLiteral("btnNext"), QStringLiteral(">"),
              QStringLiteral("Move cursor to the next record (ALT + Next Arrow)"), 3);
    addButton(QStringLiteral("btnLast"), QStringLiteral(">|"), QStringLiteral("Move cursor to the last record"), 4);
    left += 7;
    auto *save = new QPushButton(QStringLiteral("Save"), panel);
    save->setObjectName(QStringLiteral("btnSaveRecord"));
    save->setProperty("Tag", 1000);
    save->setToolTip(QStringLiteral("Click to save the current record."));
    save->setGeometry(left, 7, 75, 25);
    save->setDefault(true);
    // Save is shown only while changes are pending. Its hidden state is what FormNavigatorClick
    // tests before a move and after a save.
    save->hide();
    connect(save, &QPushButton::clicked, this,
            [this, sheet] { FormNavigatorClick(sheet->findChild<TVirtualStringGrid *>(), 1000); });

    auto *scroll = new QScrollArea(sheet);
    scroll->setObjectName(QStringLiteral("sbxForm"));
    // The content keeps the size CreateFormControls works out, and the area scrolls when that is
    // larger than the view.
    scroll->setWidgetResizable(false);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("pnlFormFields"));
    scroll->setWidget(content);
    if (layout) {
        layout->insertWidget(0, panel);
        layout->addWidget(scroll, 1);
    }
    controls.navigatorPanel = panel;
    controls.scrollBox = scroll;
}

// Builds one caption and one field per column. Field n belongs to grid column n, counted from 1
// because column 0 holds no result column; ShowFormRecord and Save both rely on this match.
void TResultArea::CreateFormControls(TVirtualStringGrid *grid, const QList<TResultColumn> &columns, bool editable)
{
    QScrollArea *scroll = scrollBoxOf(grid);
    if (!grid || !scroll) {
        DebugLog(QStringLiteral("Wanted to create form controls from grid but either grid or scrollbox is null"));
        return;
    }
    QWidget *content = scroll->widget();
    // Only direct children are deleted, since each takes its own children with it. A list of all
    // levels would delete a memo's inner widgets twice.
    qDeleteAll(content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    auto *keys = new TFormKeyRelay(this, grid, content);
    int y = 10;
    int right = 0;
    for (int i = 0; i < columns.size(); ++i) {
        const TResultColumn &column = columns.at(i);
        const int number = i + 1;
        auto *caption = new QLabel(column.name + QLatin1Char(':'), content);
        caption->setObjectName(QStringLiteral("lblField%1").arg(number));
        caption->setProperty("Tag", -number);
        caption->setProperty("DBFieldName", column.name);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        caption->setGeometry(10, y, 150, 21);
        const int width = editWidthForSize(column.displaySize, 400);
        QWidget *field;
        // Sizes up to 254 get a one-line edit, larger ones a memo 75 high. An edit moves y on by
        // 25 and a memo by 50 + 25: an edit at 10 puts a memo at 35, and the next field at 110.
        if (column.displaySize > 254) {
            auto *memo = new QPlainTextEdit(content);
            memo->setGeometry(170, y, width, 75);
            y += 50;
            field = memo;
        } else {
            auto *edit = new QLineEdit(content);
            edit->setGeometry(170, y, width, 21);
            field = edit;
        }
        field->setObjectName(QStringLiteral("txtField%1").arg(number));
        field->setProperty("Tag", number);
        field->setProperty("DBFieldName", column.name);
        field->setProperty("DBFieldNumber", number);
        field->installEventFilter(keys);
        right = std::max(right, 170 + width);
        y += 25;
    }
    // The widest field sets the width: with a field of 400 the content is 170 + 400 + 20 = 590
    // wide.
    content->resize(right + 20, y + 10);
    // Comes last, because it works on the fields already present in the scroll box.
    SetFormViewReadOnly(scroll, !editable);
}

void TResultArea::SetFormViewReadOnly(QWidget *scrollBox, bool readOnly)
{
    for (QWidget *field : formFields(scrollBox)) {
        // The form's own setting is kept apart from the editor's flag. ShowFormRecord locks a
        // field for one record with a cut value and needs this to unlock it for the next.
        field->setProperty("formReadOnly", readOnly);
        if (auto *edit = qobject_cast<QLineEdit *>(field))
            edit->setReadOnly(readOnly);
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(field))
            memo->setReadOnly(readOnly);
    }
}

// Resets both signs that fieldChanged looks at, the property and the editor's modified flag, along
// with the yellow background. Clearing just one would leave the field counted as changed.
void TResultArea::ClearFormChangeMarks(QWidget *scrollBox)
{
    for (QWidget *field : formFields(scrollBox)) {
        setFieldColour(field, QApplication::palette().color(QPalette::Base));
        field->setProperty("changed", false);
        if (auto *edit = qobject_cast<QLineEdit *>(field))
            edit->setModified(false);
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(field))
            memo->document()->setModified(false);
    }
}

// Fills the fields from one grid row, where row 1 is the first record. It resets the editors'
// modified flags but not the yellow colour or the "changed" property, so callers pair it with
// ClearFormChangeMarks.
void TResultArea::ShowFormRecord(TVirtualStringGrid *grid, int row)
{
    QScrollArea *scroll = scrollBoxOf(grid);
    QWidget *nav = navigatorOf(grid);
    if (!grid || !scroll)
        return;
    if (formFields(scroll).isEmpty() && grid->GridColumnCount() > 1) {
        // A kept result shown again: the fields come from the grid's header cells.
        QList<TResultColumn> columns;
        for (int c = 1; c < grid->GridColumnCount(); ++c) {
            const QString header = grid->GetCell(c, 0);
            columns << TResultColumn{ColumnNameOfHeaderCell(header), DisplaySizeOfHeaderCell(header),
                                     SqlTypeOfHeaderCell(header)};
        }
        CreateFormControls(grid, columns, IsSingleTableSelect(grid->GetCell(0, 0)));
    }
    // The row on screen, read back by Save, by Escape and by the question about unsaved changes.
    if (nav)
        nav->setProperty("shownRow", row);
    QWidget *content = scroll->widget();
    for (int c = 1; c < grid->GridColumnCount(); ++c) {
        QWidget *field = tagged(content, c);
        if (!field)
            continue;
        // Row 0 is the header and no record. A row outside the grid leaves the fields empty,
        // neither NULL nor cut.
        const bool inGrid = row >= 1 && row < grid->GridRowCount();
        const bool isNull = inGrid && grid->GridModel() && grid->GridModel()->IsNull(c, row);
        QString value = inGrid && !isNull ? grid->GetCell(c, row) : QString();
        // A value cut when fetched, or cut here for showing, cannot be written
        // back whole: the field is read-only and marked as the grid marks it.
        const bool fetchedCut = inGrid && !isNull && grid->GridModel() && grid->GridModel()->IsCut(c, row);
        // The length is tested before the value is truncated below. A value of exactly
        // FormValueLimit characters is whole and stays editable.
        const bool cut = fetchedCut || value.size() > FormValueLimit;
        if (value.size() > FormValueLimit)
            value.truncate(FormValueLimit);
        // Worked out afresh for each record, so a field locked by a cut value opens again on the
        // next record if the form is editable.
        const bool readOnly = cut || field->property("formReadOnly").toBool();
        if (auto *edit = qobject_cast<QLineEdit *>(field)) {
            edit->setText(value);
            edit->setModified(false);
            edit->setReadOnly(readOnly);
            // Shows the start of a value longer than the field, since setText leaves the cursor at
            // the end.
            edit->setCursorPosition(0);
        } else if (auto *memo = qobject_cast<QPlainTextEdit *>(field)) {
            memo->setPlainText(value);
            memo->document()->setModified(false);
            memo->setReadOnly(readOnly);
        }
        // Save skips fields with this mark, so a shortened text is not written over the whole
        // value.
        field->setProperty("cut", cut);
        // Must run before MarkCutField: it empties the tool tip of a field that is not NULL, which
        // would wipe out the explanation of the cut.
        setNullMark(field, isNull);
        MarkCutField(field, cut,
                     fetchedCut ? QStringLiteral("Long data, cut when fetched. ")
                                      + CutValueText(value.size(),
                                                     IsBinarySqlType(SqlTypeOfHeaderCell(grid->GetCell(c, 0))))
                                : QStringLiteral("Long data: the form shows its first %1 characters. Click Zoom to "
                                                 "view the whole value.")
                                      .arg(FormValueLimit));
    }
}

// Only writes the two numbers into the navigator; the record itself is shown by ShowFormRecord.
// The count leaves out the header row.
void TResultArea::ShowRecordPosition(TVirtualStringGrid *grid, int count, int record)
{
    QWidget *nav = navigatorOf(grid);
    if (!nav)
        return;
    if (auto *number = qobject_cast<QLineEdit *>(tagged(nav, 10000)))
        number->setText(QString::number(record));
    if (auto *label = qobject_cast<QLabel *>(tagged(nav, 10001))) {
        label->setText(QStringLiteral("of ") + QString::number(count));
        label->adjustSize();
    }
}

// Works in steps: find the target record, ask about unsaved changes, set the buttons, then show
// the record. Tag 1000 saves and returns before the last step, and an unknown tag does nothing.
void TResultArea::FormNavigatorClick(TVirtualStringGrid *grid, int tag)
{
    QWidget *nav = navigatorOf(grid);
    if (!nav) {
        DebugLog(QStringLiteral("Wanted to navigate to a different record in Form editor but active scroll bar is NULL"));
        return;
    }
    if (!grid) {
        DebugLog(QStringLiteral("Wanted to navigate but grid is NULL"));
        return;
    }
    // The header row is taken off, so a grid of 6 rows has 5 records and the last one is row 5.
    const int rows = grid->GridRowCount() - 1;
    // The grid remembers the record that moves count from; before the first move that is record 1.
    const int current = grid->property("formRecord").isValid() ? grid->property("formRecord").toInt() : 1;
    QWidget *first = tagged(nav, 1), *previous = tagged(nav, 2), *next = tagged(nav, 3), *last = tagged(nav, 4);
    QWidget *save = tagged(nav, 1000);
    QScrollArea *scroll = scrollBoxOf(grid);
    // The record a move asks for (-1: none, or not a number typed).
    int target = -1;
    switch (tag) {
    case 1: target = 1; break;
    case 2: target = current - 1; break;
    case 3: target = current + 1; break;
    case 4: target = rows; break;
    case 10000: {
        bool ok = false;
        target = qobject_cast<QLineEdit *>(tagged(nav, 10000))->text().trimmed().toInt(&ok);
        if (!ok)
            target = -1;
        break;
    }
    default: break;
    }
    // A move away from a record with typed changes asks first: saved, thrown
    // away, or no move at all. A failed save keeps the record and its changes.
    // Showing the same record again would drop the changes too.
    const bool move = target > 0 && target < grid->GridRowCount();
    // isHidden tells the button's own state. isVisible would also be false while a parent is
    // hidden, and the changes would be missed.
    if (move && save && !save->isHidden()) {
        BoxRequest box;
        box.kind = BoxKind::Confirmation;
        box.text = QStringLiteral("Record %1 has changes that are not saved. Save them before moving to another record?")
                       .arg(nav->property("shownRow").toInt());
        box.buttons = {QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("Cancel")};
        // The answers are numbered as the buttons: 0 Yes, 1 No, 2 Cancel. Escape and an unattended
        // run both give Cancel, which keeps the record and its changes. No goes on to the move,
        // which clears the marks.
        box.escapeButton = 2;
        box.unattendedButton = 2;
        const int answer = ShowBox(box);
        if (answer == 2 || answer < 0)
            return;
        if (answer == 0) {
            FormNavigatorClick(grid, 1000);
            // A successful save hides the button. If it still shows, the save was refused, and the
            // move stops before a button or the record changes.
            if (!save->isHidden())
                return;
        }
    }
    switch (tag) {
    case 1:
        first->setEnabled(false);
        previous->setEnabled(false);
        next->setEnabled(true);
        last->setEnabled(true);
        break;
    case 2:
        next->setEnabled(true);
        last->setEnabled(true);
        // Going back from record 2 gives target 1, which switches off First and Previous; from
        // record 3 they stay on.
        first->setEnabled(target > 1);
        previous->setEnabled(target > 1);
        break;
    case 3:
        first->setEnabled(true);
        previous->setEnabled(true);
        // With 5 records, going from 4 to 5 switches off Next and Last, as no record follows.
        next->setEnabled(target < rows);
        last->setEnabled(target < rows);
        break;
    case 4:
        next->setEnabled(false);
        last->setEnabled(false);
        first->setEnabled(true);
        previous->setEnabled(true);
        break;
    case 1000: {
        // Keyed by the field's tag, which is also its grid column: a change in the third column
        // alone hands on just key 3.
        QMap<int, QString> values;
        // Only the fields the user changed are handed on: the others keep the
        // row's value, NULL included, whatever text the form shows for it. A
        // field cut for showing cannot be changed.
        for (QWidget *field : formFields(scroll))
            if (!field->property("cut").toBool() && fieldChanged(field))
                values.insert(field->property("Tag").toInt(), fieldText(field));
        // The row is the one the fields were filled from, so the typed values go to the record the
        // user sees.
        const int shown = nav->property("shownRow").toInt();
        if (SaveFormRecord && !SaveFormRecord(grid, values, shown))
            return; // the editor reported why; the changes stay on screen
        ClearFormChangeMarks(scroll);
        if (save)
            save->hide();
        return;
    }
    case 10000:
        break;
    default:
        return;
    }
    if (target > 0 && target < grid->GridRowCount()) {
        grid->setProperty("formRecord", target);
        ShowFormRecord(grid, target);
        ShowRecordPosition(grid, rows, target);
        // Has to follow ShowFormRecord, which leaves the yellow colour and the "changed" property
        // behind. Otherwise fields typed in on the previous record would count as changed on this
        // one.
        ClearFormChangeMarks(scroll);
        if (save)
            save->hide();
    }
}

