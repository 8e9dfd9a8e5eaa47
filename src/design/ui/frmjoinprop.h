#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;
class QStatusBar;
struct TRelation;

// "Join Properties": the two fields of one relation; inner, left outer or
// right outer join, or deleting the relation.
class TfrmJoinProp : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmJoinProp(QWidget *owner = nullptr);

    // Shows the dialog modally for `relation`; its choice is in the relation
    // when this returns. Always true.
    bool Execute(TRelation *relation, bool leftAllowed, bool rightAllowed, bool sql92, int openBoxes);
    // The same set-up without showing the dialog (Execute's first half).
    void Prepare(TRelation *relation, bool leftAllowed, bool rightAllowed, bool sql92, int openBoxes);

private:
    void btnOkClick();
    void btnDeleteClick();

    TRelation *m_relation = nullptr;
    QLabel *lblLeftField;
    QLabel *lblRightField;
    QRadioButton *rdbInner;
    QRadioButton *rdbLeft;
    QRadioButton *rdbRight;
    QLabel *lblLeft;
    QLabel *lblRight;
    QStatusBar *stbMain;
};
