#pragma once
#include "app/ui/optionsvalues.h"

#include <QDialog>
#include <QFont>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QsciScintilla;
class TSqlLexer;

// "Configuration": the modal options dialog. Controls carry their names as
// object names. Ok checks every page, then applies everything at once;
// Cancel changes nothing.
class TfrmConfig : public QDialog
{
    Q_OBJECT
public:
    // `startPage`: the caption of the page to show first ("General" when empty
    // or unknown).
    explicit TfrmConfig(QWidget *owner = nullptr, const QString &startPage = QString());
    ~TfrmConfig() override;

    QTabWidget *pgcMain = nullptr;
    QsciScintilla *txtFSample = nullptr;

    // The values the controls hold now.
    TOptionsValues ValuesFromControls() const;
    void btnOkClick();

private:
    QLineEdit *edit(const char *name) const;
    QCheckBox *check(const char *name) const;
    void FormCreate(const QString &startPage);
    void LoadHighlightStyles();
    void ShowSelectedStyle();
    void StoreStyleFromControls();
    void UpdateDataLookupState();
    void btnChangeFontClick();
    void ShowResultFont();

    TOptionsValues m_values; // the styles here are the dialog's own copy
    QFont m_resultFont;
    TSqlLexer *m_sampleLexer = nullptr;
    bool m_loading = true;
    QListWidget *lstFEditor = nullptr;
    QComboBox *cmbFFColor = nullptr;
    QComboBox *cmbFBColor = nullptr;
    QFontComboBox *cmbFFontName = nullptr;
    QComboBox *cmbFFontSize = nullptr;
    QComboBox *cmbDataLookupEnabled = nullptr;
    QLabel *lblFontNameSize = nullptr;
    QLabel *lblDataLookupTip = nullptr;
};

// Shows the options dialog modally over `owner`, on `startPage`.
void RunOptionsDialog(QWidget *owner, const QString &startPage = QString());
// Makes the main menu's "Options..." run the dialog.
void InstallOptionsDialog();
