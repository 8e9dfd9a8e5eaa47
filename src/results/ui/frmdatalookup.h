#pragma once
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QsciScintilla;
class TDataLookupHolder;

// "Data Lookup Configuration": edits one column's lookup definition (query,
// fetch count, on or off). The caller saves the record after OK.
class TfrmDataLookup : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDataLookup(QWidget *owner);

    QLabel *lblFieldName = nullptr;
    QLineEdit *txtFetchCount = nullptr;
    QCheckBox *chkEnabled = nullptr;
    QLabel *lblNote = nullptr;
    QsciScintilla *txtScript = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnOk = nullptr;

    // Shows the record modally; on OK the record takes what was edited and
    // the result is true. `stored`: the definition came from its file.
    bool Edit(TDataLookupHolder *record, bool stored);
    // The two halves of Edit around the modal showing.
    void ShowRecord(const TDataLookupHolder &record, bool stored);
    void TakeRecord(TDataLookupHolder *record) const;
};
