#pragma once
#include "query/namedquery.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

// "Save Named Query": the name of a named query, with the existing names to
// choose from and a warning while the typed name is one of them.
class TfrmNamedQuery : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmNamedQuery(QWidget *owner = nullptr);

    // Modal; true on OK, the holder then holding the name.
    bool Execute(TNamedQueryHolder &holder);
    // The warning follows the typed text (letter case ignored).
    void UpdateWarning();
    // The text without the characters a name cannot hold.
    static QString WithoutForbidden(const QString &text);

    QLabel *Label1 = nullptr;
    QComboBox *cmbQueryName = nullptr;
    QLabel *lblWarning = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    QStringList m_lowerNames;
};
