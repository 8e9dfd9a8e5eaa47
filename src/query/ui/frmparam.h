#pragma once
#include "query/sqlparams.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Query Parameter": asks for the values of the parameter markers of a script
// before it runs. One dialog per query window; the values and data types
// given stay offered for the window's later scripts.
class TfrmParam : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmParam(QWidget *owner = nullptr);

    // Finds the markers of `prefix` in `text` (outside comments); `count`
    // receives their number. No marker: true at once, text unchanged, no
    // dialog. Otherwise the dialog is shown: true with the markers replaced
    // when it closed with OK, false (text unchanged) when cancelled.
    bool Execute(QString *text, int *count, const QList<TSQLTypeInfo> &types, const QString &prefix);

    // The record of `name` into the edit and the data-type list.
    void ShowParameter(const QString &name);
    // The edit and the data-type list into the record of `name`.
    void StoreParameter(const QString &name);
    // The OK step; closes with OK when every value could be put in.
    void btnOkClick();

    const TSQLParamList &Parameters() const { return m_params; }
    const QStringList &DataTypes() const { return m_dataTypes; }
    // The script as it stands (after OK: with the values put in).
    QString Text() const { return m_text; }

    QLabel *Panel1 = nullptr;
    QListWidget *lstMain = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *txtPValue = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *cmbDataType = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void FillDataTypes(const QList<TSQLTypeInfo> &types);
    QString SelectedName() const;
    void lstMainChanged(int row);
    bool txtPValueKeyPress(int key, const QString &typed);

    TSQLParamList m_params;
    QStringList m_dataTypes;
    QString m_text;
    QString m_prefix;
    QString m_shownName; // the parameter whose record the edit shows
    bool m_hasShown = false;
    bool m_showing = false;
};
