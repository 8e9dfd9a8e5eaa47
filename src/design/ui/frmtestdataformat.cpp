// The test data wizard's Format page at work: the predefined character
// formats, showing a column's generation rule and checking and keeping what
// the user typed for it.
#include "design/ui/frmtestdata.h"

#include "app/datetimeutil.h"
#include "app/msgbox.h"
#include "dbaccess/directdb.h"
#include "dbaccess/typeinfo.h"
#include "design/charformats.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QStackedWidget>

#include <sql.h>

namespace {

// The form in which ShowFormat puts a range's start and end in their boxes. It is also the first
// form ParseTypedDateTime tries, so a date that is shown and left alone reads back as the same
// value.
const QString kShownDateForm = QStringLiteral("MM/dd/yyyy hh:mm:ss ap");

// A date and time typed by the user: the locale's short form or
// month/day/year, with or without a time of day.
bool ParseTypedDateTime(const QString &typed, QDateTime *value)
{
    // Works from the strictest reading to the loosest: seven fixed month-first forms, then the
    // locale's short date and time, then its short date alone. The value is written on success
    // only, so a caller's variable keeps its content when the text cannot be read.
    const QString text = typed.trimmed();
    QDateTime dt;
    // The order of forms does not change a reading, as the whole text must fit a form. "3/5/2024
    // 2:07 pm" fails the forms with seconds and fits "M/d/yyyy h:mm ap", giving 14:07; "3/5/2024"
    // gets as far as the last form and means midnight.
    const char *const forms[] = {"MM/dd/yyyy hh:mm:ss ap", "M/d/yyyy h:mm:ss ap", "MM/dd/yyyy hh:mm:ss",
                                 "M/d/yyyy h:mm:ss",       "M/d/yyyy h:mm ap",    "M/d/yyyy h:mm",
                                 "M/d/yyyy"};
    for (const char *form : forms) {
        // The C locale keeps am and pm in English whatever the user's system speaks. As these
        // forms come before the locale's own, "3/5/2024" is the fifth of March even where the day
        // is usually written first.
        dt = QLocale::c().toDateTime(text, QLatin1String(form));
        if (dt.isValid())
            break;
    }
    const QLocale locale;
    if (!dt.isValid())
        dt = locale.toDateTime(text, QLocale::ShortFormat);
    if (!dt.isValid()) {
        // A date without a time in the locale's own form counts as midnight, the same as the fixed
        // "M/d/yyyy" form gives.
        const QDate d = locale.toDate(text, QLocale::ShortFormat);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    if (!dt.isValid())
        return false;
    *value = dt;
    return true;
}

// SQL types whose values are a day without a time of day.
bool IsDateOnlyType(int sqlType)
{
    // ODBC 3 and ODBC 2 have different codes for a date column, and a driver may report either
    // one.
    return sqlType == SQL_TYPE_DATE || sqlType == SQL_DATE;
}

QString NotADateText(const QString &typed)
{
    return QStringLiteral("'") + typed + QStringLiteral("' is not a valid date and time");
}

} // namespace

void TfrmTestData::FillPredefinedFormats()
{
    // m_predefined and the combo box must hold the same entries in the same order, because
    // SelectPredefinedFormat uses an index found in the list as the index in the box.
    m_predefined = PredefinedFormatEntries(CharFormatFileName());
    // Refilling the list disturbs the format box: SelectPredefinedFormat sets its enabled state,
    // and a change of selection may alter its text. Both are kept here and put back at the end, so
    // a refill leaves the current column's format as it was.
    const QString keep = txtStringFormat->text();
    const bool enabled = txtStringFormat->isEnabled();
    cmbPredefined->clear();
    // The list shows the names; the formats stay behind them.
    for (const QString &entry : std::as_const(m_predefined))
        cmbPredefined->addItem(DescriptionOfEntry(entry));
    SelectPredefinedFormat(keep);
    txtStringFormat->setText(keep);
    txtStringFormat->setEnabled(enabled);
}

void TfrmTestData::SelectPredefinedFormat(const QString &format)
{
    // Finds the entry for a format and lets the user edit the text only for the custom choice,
    // which is entry 0 or the literal "<<custom>>" in any case. With another predefined entry the
    // box is locked, so the text stays equal to the chosen format.
    const int index = PredefinedFormatIndex(m_predefined, format);
    cmbPredefined->setCurrentIndex(index);
    const bool custom = index == 0 || format.toLower() == QStringLiteral("<<custom>>");
    txtStringFormat->setEnabled(custom);
}

void TfrmTestData::UpdateSources(int field)
{
    // Decides which of the two borrowed sources, a text file or another table, this column may
    // use. Both start allowed and the type takes them away: class 3 loses the text file, classes 4
    // and 5 lose both, and so does a type with a column size above 65000. A type the connection
    // does not find keeps both.
    const TTDFieldInfo &rule = m_rules.at(field);
    bool textFile = true;
    bool table = true;
    if (rule.typeClass == 3) {
        textFile = false;
    } else if (rule.typeClass == 4 || rule.typeClass == 5) {
        textFile = table = false;
    } else if (const TSQLTypeInfo *type = m_connection->FindType(qint16(rule.sqlType), QStringLiteral("\x01"))) {
        if (type->columnSize > 65000)
            textFile = table = false;
    }
    grpKind->button(kDataKindTextFile)->setEnabled(textFile);
    grpKind->button(kDataKindTable)->setEnabled(table);
}

void TfrmTestData::ShowFormat(int field)
{
    // Fills the page from the rule of one column; SaveFormat is the way back. An index outside the
    // list changes nothing, not even the current field.
    if (field < 0 || field >= m_rules.size())
        return;
    m_currentField = field;
    // The reference is not const on purpose: for key columns, defaults that are shown are also
    // written into the rule, so a column the user only looks at still has usable values.
    TTDFieldInfo &rule = m_rules[field];
    // The list of auto-increment flags may be shorter than the rules; a column beyond its end
    // counts as not auto-increment.
    const bool autoIncrement = field < m_autoIncrement.size() && m_autoIncrement.at(field);
    switch (rule.dataKind) {
    case kDataKindRandom:
        grpKind->button(kDataKindRandom)->setChecked(true);
        pgcDetail->setCurrentWidget(pgcDetail->findChild<QWidget *>(QStringLiteral("tbRandom")));
        break;
    case kDataKindFormatted: {
        grpKind->button(kDataKindFormatted)->setChecked(true);
        // Stays in force for a type class without a case below, so such a column gets the page
        // without options.
        const char *page = "tbNoFormat";
        switch (rule.typeClass) {
        case 1:
            // A column that needs distinct values gets a seed and an increment in place of a
            // range, since random picks from a range could repeat.
            if (rule.unique || autoIncrement) {
                page = "tbPKInt";
                if (autoIncrement) {
                    chkAutoNumber->setChecked(true);
                } else {
                    chkAutoNumber->setChecked(rule.autoNumber);
                    // SaveFormat empties start and increment when auto number is on, so they can
                    // be blank here. Filling in 1 and 1 gives the sequence 1, 2, 3 if the user
                    // then turns auto number off.
                    if (rule.start.isEmpty())
                        rule.start = QStringLiteral("1");
                    if (rule.increment.isEmpty())
                        rule.increment = QStringLiteral("1");
                    txtPKIntSeed->setText(rule.start);
                    txtPKIntInc->setText(rule.increment);
                }
            } else {
                page = "tbIntFormat";
                // A filled seqStart is what marks a sequence; there is no separate flag. The boxes
                // of the other choice are cleared, so no stale values from the column shown before
                // remain.
                if (!rule.seqStart.trimmed().isEmpty()) {
                    rdbIntSequencial->setChecked(true);
                    txtIntStart->clear();
                    txtIntEnd->clear();
                    txtIntSeqStart->setText(rule.seqStart);
                } else {
                    rdbIntFormatRange->setChecked(true);
                    txtIntStart->setText(rule.start);
                    txtIntEnd->setText(rule.end);
                    txtIntSeqStart->clear();
                }
                // A type without decimals shows the box unticked and disabled even if the rule has
                // the flag set, and SaveFormat then stores it as off.
                const bool decimals = allowsDecimals(rule.sqlType);
                chkIntAllowDecimals->setEnabled(decimals);
                chkIntAllowDecimals->setChecked(decimals && rule.allowDecimals);
            }
            break;
        case 2: {
            // A DATE column holds no time of day: the time options would be
            // ignored, so they are not offered.
            const bool dateOnly = IsDateOnlyType(rule.sqlType);
            chkPKDateIncTime->setVisible(!dateOnly);
            lblPKDateNumRecPerDay->setVisible(!dateOnly);
            txtPKDateNumRecPerDay->setVisible(!dateOnly);
            chkGenerateTime->setVisible(!dateOnly);
            if (rule.unique) {
                page = "tbPKDate";
                // What the page shows is what runs: a start or a count the
                // rule lacks is filled in the rule too.
                if (rule.start.trimmed().isEmpty() || rule.seqStart.trimmed().isEmpty()) {
                    QDateTime seed;
                    // On this page start is the text as typed and seqStart is the same day in the
                    // comma list form. A start that can be read is kept and only seqStart is
                    // derived from it; a blank or unreadable one is replaced by today's date.
                    if (rule.start.trimmed().isEmpty() || !ParseTypedDateTime(rule.start, &seed)) {
                        rule.start = QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy"));
                        ParseTypedDateTime(rule.start, &seed);
                    }
                    // The time of day is dropped, so the sequence counts from midnight: a start of
                    // "3/5/2024 2:07 pm" gives a seed of 3/5/2024 at 0:00.
                    rule.seqStart = DateTimeToCommaList(QDateTime(seed.date(), QTime(0, 0)));
                }
                if (dateOnly) {
                    // Clears what the hidden time controls would otherwise carry along, so the
                    // rule for a date column asks for no time and no number of records per day.
                    rule.includeTime = false;
                    rule.recordsPerDay.clear();
                } else if (rule.recordsPerDay.trimmed().isEmpty()) {
                    rule.recordsPerDay = QStringLiteral("50");
                }
                txtPKDateSeed->setText(rule.start.trimmed());
                chkPKDateIncTime->setChecked(rule.includeTime);
                txtPKDateNumRecPerDay->setText(rule.recordsPerDay.trimmed());
            } else {
                page = "tbDateFormat";
                // Here start and end are comma lists, unlike the typed text kept for a unique
                // date, so they are converted for display. The defaults for an empty rule, from 1
                // January 2000 to midnight today, are only shown; they enter the rule when
                // SaveFormat runs.
                txtDateStart->setText(rule.start.isEmpty() ? QStringLiteral("01/01/2000 12:00:00 am")
                                                           : CommaListToDateTime(rule.start).toString(kShownDateForm));
                txtDateEnd->setText(
                    (rule.end.isEmpty() ? QDateTime(QDate::currentDate(), QTime(0, 0)) : CommaListToDateTime(rule.end))
                        .toString(kShownDateForm));
                chkGenerateTime->setChecked(rule.includeTime && !dateOnly);
            }
            break;
        }
        case 3:
            page = "tbBit";
            rdbBitOn->setChecked(rule.bitOn);
            rdbBitOff->setChecked(!rule.bitOn);
            break;
        case 0:
            if (rule.unique) {
                page = "tbPKChar";
                if (rule.numericKey) {
                    // seqStart wins over start when both are filled, and 1 is shown when neither
                    // is. Unlike the integer key above, this default is not written to the rule
                    // until the page is saved.
                    const QString seed = !rule.seqStart.isEmpty() ? rule.seqStart : rule.start;
                    txtPKCharSeed->setText(seed.isEmpty() ? QStringLiteral("1") : seed);
                    chkPKCharPadding->setChecked(!rule.padding.isEmpty());
                    txtPKCharPadding->setText(rule.padding);
                    txtPKCharFormatStart->clear();
                    txtPKCharFormat->clear();
                    rdbPKCharNumeric->setChecked(true);
                } else {
                    // An empty start means that no starting value is wanted, so the tick is
                    // derived from the text rather than kept as a flag of its own.
                    chkPKCharFormatStart->setChecked(!rule.start.isEmpty());
                    txtPKCharFormatStart->setText(rule.start);
                    txtPKCharFormat->setText(rule.format);
                    chkPKCharMaxLen->setChecked(rule.maxLength);
                    txtPKCharSeed->clear();
                    txtPKCharPadding->clear();
                    rdbPKCharFormatted->setChecked(true);
                }
            } else {
                page = "tbStringFormat";
                chkMaxLength->setChecked(rule.maxLength);
                txtStringFormat->setText(rule.format);
                txtStartingValue->setText(rule.seqStart);
                // Must come after the text is set: it matches the format against the predefined
                // list and then locks or frees the box for this column.
                SelectPredefinedFormat(rule.format);
            }
            break;
        default:
            break;
        }
        pgcDetail->setCurrentWidget(pgcDetail->findChild<QWidget *>(QLatin1String(page)));
        break;
    }
    case kDataKindTextFile:
        grpKind->button(kDataKindTextFile)->setChecked(true);
        pgcDetail->setCurrentWidget(pgcDetail->findChild<QWidget *>(QStringLiteral("tbTextFile")));
        txtTextFileName->setText(rule.inputFile);
        txtFileTokenNum->setText(rule.tokenNumber);
        txtFileNumCache->setText(rule.cacheCount);
        txtFilePercentCache->setText(rule.cachePercent);
        (rule.sequentialRead ? rdbSequencialRead : rdbRandomRead)->setChecked(true);
        break;
    case kDataKindTable: {
        grpKind->button(kDataKindTable)->setChecked(true);
        pgcDetail->setCurrentWidget(pgcDetail->findChild<QWidget *>(QStringLiteral("tbAnotherTable")));
        const QString table = GetSourceTableName(rule);
        lblAnotherTable->setText(table + QLatin1Char('(') + rule.inputField + QLatin1Char(')'));
        txtTableName->setText(table);
        // Remembers the owner and table behind the text on show. SaveFormat compares the text with
        // m_shownInputText to tell an untouched name from a typed one, so all three must be set
        // together.
        m_shownInputOwner = rule.inputOwner;
        m_shownInputTable = rule.inputTable;
        m_shownInputText = table;
        txtFieldName->setText(rule.inputField);
        txtTableNumCache->setText(rule.cacheCount);
        txtTablePercentCache->setText(rule.cachePercent);
        break;
    }
    default:
        break; // always NULL: no kind button and no detail page change
    }
    txtPercentNull->setText(QString::number(rule.nullPercent));
    if (pgcMain->currentIndex() == kFormatPage)
        stbPanels[0]->setText(QStringLiteral("Data type: ") + rule.typeName);
    // Runs after the kind button is checked, and disables sources the column cannot use without
    // changing the choice itself.
    UpdateSources(field);
    grpDataFormat->setEnabled(!rule.ignored);
    UpdateEnabling();
}

bool TfrmTestData::SaveFormat(int field)
{
    // Checks the page and stores it in the rule. False means that the input was refused, after a
    // message and with the focus on the box to correct, or that the index is outside the list; the
    // caller should then stay on this column.
    if (field < 0 || field >= m_rules.size())
        return false;
    TTDFieldInfo &rule = m_rules[field];
    // No checked button gives -1, which fits none of the branches below. The rule then keeps its
    // kind, and only the NULL percentage is read.
    const int kind = grpKind->checkedId();
    const QWidget *detail = pgcDetail->currentWidget();
    // The page on show, not the type class, decides which controls are read, so the object names
    // here must match those ShowFormat selects.
    const QString page = detail ? detail->objectName() : QString();
    if (kind == kDataKindRandom) {
        rule.dataKind = kDataKindRandom;
    } else if (kind == kDataKindFormatted) {
        rule.dataKind = kDataKindFormatted;
        if (page == QLatin1String("tbIntFormat")) {
            if (rdbIntFormatRange->isChecked()) {
                rule.start = txtIntStart->text();
                rule.end = txtIntEnd->text();
                // Range and sequence exclude each other. seqStart must be emptied here, or
                // ShowFormat would take the column for a sequence the next time.
                rule.seqStart.clear();
            } else {
                rule.start.clear();
                rule.end.clear();
                rule.seqStart = txtIntSeqStart->text();
            }
            rule.allowDecimals = chkIntAllowDecimals->isChecked();
            rdbIntFormatRange->setChecked(true);
        } else if (page == QLatin1String("tbDateFormat")) {
            QDateTime from, to;
            if (!ParseTypedDateTime(txtDateStart->text(), &from)) {
                ShowError(NotADateText(txtDateStart->text()));
                txtDateStart->setFocus();
                return false;
            }
            // Stored as a comma list, the form ShowFormat expects when it reads the rule back.
            rule.start = DateTimeToCommaList(from);
            if (!ParseTypedDateTime(txtDateEnd->text(), &to)) {
                ShowError(NotADateText(txtDateEnd->text()));
                txtDateEnd->setFocus();
                return false;
            }
            rule.end = DateTimeToCommaList(to);
            rule.includeTime = chkGenerateTime->isChecked() && !IsDateOnlyType(rule.sqlType);
        } else if (page == QLatin1String("tbStringFormat")) {
            rule.maxLength = chkMaxLength->isChecked();
            rule.format = txtStringFormat->text();
            if (txtStringFormat->text().trimmed().isEmpty()) {
                BoxRequest box;
                box.kind = BoxKind::Plain;
                box.caption = QCoreApplication::applicationName();
                box.text = QStringLiteral("No format defined for ") + rule.fieldName
                           + QStringLiteral(". When you specify initial value for a string field, you MUST specify "
                                            "its format as well. \r\n\r\n"
                                            "For example, assume you want to insert strings in the following "
                                            "format.\r\nE001, E002, E003 ...\r\n"
                                            "You need to put E### for DataFormat and E001 as starting value");
                box.buttons = {QStringLiteral("OK")};
                ShowBox(box);
                txtStringFormat->setFocus();
                return false;
            }
            // Compares lengths only. With the format "E###" a start of "E01" is refused, three
            // characters against four, while "E001" passes; an empty start means none was given
            // and is accepted.
            if (!txtStartingValue->text().isEmpty()
                && txtStartingValue->text().size() < txtStringFormat->text().size()) {
                ShowInfo(QStringLiteral("Starting value does not match the format string"));
                txtStartingValue->setFocus();
                return false;
            }
            rule.seqStart = txtStartingValue->text();
        } else if (page == QLatin1String("tbBit")) {
            rule.bitOn = rdbBitOn->isChecked();
        } else if (page == QLatin1String("tbPKInt")) {
            rule.autoNumber = chkAutoNumber->isChecked();
            // With auto number on, the seed and increment have no use and are emptied, so no old
            // values stay behind in the rule.
            if (rule.autoNumber) {
                rule.start.clear();
                rule.increment.clear();
                rule.seqStart.clear();
            } else {
                // Blank boxes are filled in on the page first and then read, so the user sees the
                // 1 that is stored.
                if (txtPKIntSeed->text().trimmed().isEmpty())
                    txtPKIntSeed->setText(QStringLiteral("1"));
                if (txtPKIntInc->text().trimmed().isEmpty())
                    txtPKIntInc->setText(QStringLiteral("1"));
                rule.start = txtPKIntSeed->text();
                rule.increment = txtPKIntInc->text();
                rule.seqStart = txtPKIntSeed->text();
            }
        } else if (page == QLatin1String("tbPKChar")) {
            rule.numericKey = rdbPKCharNumeric->isChecked();
            if (rule.numericKey) {
                // Both fields get the same seed. The format is emptied because a numeric key is
                // built from seed and padding, just as the formatted branch empties the padding.
                rule.start = rule.seqStart = txtPKCharSeed->text();
                rule.padding = chkPKCharPadding->isChecked() ? txtPKCharPadding->text().trimmed() : QString();
                rule.format.clear();
            } else {
                rule.maxLength = chkPKCharMaxLen->isChecked();
                rule.format = txtPKCharFormat->text();
                rule.start = rule.seqStart =
                    chkPKCharFormatStart->isChecked() ? txtPKCharFormatStart->text() : QString();
                rule.padding.clear();
            }
        } else if (page == QLatin1String("tbPKDate")) {
            rule.start = txtPKDateSeed->text();
            QDateTime seed;
            if (!ParseTypedDateTime(txtPKDateSeed->text(), &seed)) {
                ShowError(NotADateText(txtPKDateSeed->text()));
                txtPKDateSeed->setFocus();
                return false;
            }
            // start keeps the user's own text for display, while seqStart holds the parsed day at
            // midnight.
            rule.seqStart = DateTimeToCommaList(QDateTime(seed.date(), QTime(0, 0)));
            const bool dateOnly = IsDateOnlyType(rule.sqlType);
            rule.includeTime = chkPKDateIncTime->isChecked() && !dateOnly;
            rule.recordsPerDay = dateOnly ? QString() : txtPKDateNumRecPerDay->text();
        }
    } else if (kind == kDataKindTextFile) {
        const QString file = txtTextFileName->text().trimmed();
        if (file.isEmpty()) {
            ShowError(QStringLiteral("Please specify the name of the input file"));
            txtTextFileName->setFocus();
            return false;
        }
        if (!QFileInfo::exists(file)) {
            ShowError(QStringLiteral("File ") + file + QStringLiteral(" does not exist"));
            txtTextFileName->setFocus();
            return false;
        }
        if (txtFileTokenNum->text().trimmed().isEmpty()) {
            ShowError(QStringLiteral("Please specify the token number"));
            txtFileTokenNum->setFocus();
            return false;
        }
        // Set after the three checks, so a refused file name or token number leaves the rule with
        // its former kind and source.
        rule.dataKind = kDataKindTextFile;
        rule.inputFile = txtTextFileName->text();
        rule.tokenNumber = txtFileTokenNum->text();
        rule.sequentialRead = rdbSequencialRead->isChecked();
        rule.cacheCount = txtFileNumCache->text();
        rule.cachePercent = txtFilePercentCache->text();
    } else if (kind == kDataKindTable) {
        rule.dataKind = kDataKindTable;
        // A table picked or shown keeps its owner and name apart (either may
        // hold a dot); a typed one is split at its last dot.
        const QString typed = txtTableName->text();
        if (typed == m_shownInputText) {
            rule.inputOwner = m_shownInputOwner;
            rule.inputTable = m_shownInputTable;
        } else if (m_connection->hasSchemaTerm && typed.contains(QLatin1Char('.'))) {
            // Typed "dbo.orders" has its dot at index 3: the owner becomes "dbo" and the table
            // "orders". Without a schema term the whole text, dots included, is the table name and
            // the owner is empty.
            const int dot = int(typed.lastIndexOf(QLatin1Char('.')));
            rule.inputOwner = typed.left(dot);
            rule.inputTable = typed.mid(dot + 1);
        } else {
            rule.inputOwner.clear();
            rule.inputTable = typed;
        }
        rule.inputField = txtFieldName->text();
        rule.cacheCount = txtTableNumCache->text();
        rule.cachePercent = txtTablePercentCache->text();
    }
    bool ok = false;
    // Read for every kind of data, after the branch for the kind has stored its values. " 10 "
    // gives 10, while an empty box or "5.5" is refused.
    const int percent = txtPercentNull->text().trimmed().toInt(&ok);
    if (!ok) {
        ShowInfo(QStringLiteral("'") + txtPercentNull->text()
                 + QStringLiteral("' is not a valid integer value; You entered an invalid value for Percentage of "
                                  "NULL Data"));
        txtPercentNull->setFocus();
        return false;
    }
    rule.nullPercent = percent;
    return true;
}
