#pragma once
#include <QList>
#include <QString>
#include <QStringList>

class TDBTable;
class TDirectDB;

// The selected object an administrative task works on: the owner and bare
// name of the selected table, its qualified name, and the table itself
// (null, with empty texts, when no table is selected).
struct TPluginHolder {
    QString schema;
    QString objectName;
    QString fullObjectName;
    TDBTable *table = nullptr;
};

// One input of an administrative task: the control that shows it, where its
// value goes in the task's SQL and how the value is written there.
class TAdminTaskParam
{
public:
    int position = -2;    // the "?" marker it fills, 1 the first
    QString paramType;    // "PickList", "SQLLookup" or other
    QString value;        // default, "|"-separated list or a keyword
    bool mandatory = false;
    QString control;      // "checkbox", "combobox", "editbox", "listbox", "checklistbox", "label"
    QString bounds;       // "left,top,width,height"
    QString enclosedEnd;
    QString enclosedStart;
    QString hint;
    QString label;
    QString labelBounds;
    QString prefixValue;
    QString postfixValue;
    QString lookupSQL;
    QString separator;
    QString grouped;      // parameters of one non-empty group exclude one another
    int tabOrder = 0;
    int ordinal = 0;      // 1-based place among the paramList's children

    // Four comma-separated integers (a part that is no number gives 0); false
    // for any other count of non-empty parts, leaving the outputs alone.
    static bool ParseBounds(const QString &text, int *left, int *top, int *width, int *height);
    // The value with the keywords "Tabrix_FULLOBJNAME", "Tabrix_SCHEMA" and
    // "Tabrix_OBJNAME" resolved for the selected object.
    QString ResolveValue(const TPluginHolder &selected) const;
    // List items from every source that applies, in order: the table's
    // columns, the pick list, the lookup query.
    void FillItems(TDirectDB *connection, const TPluginHolder &selected, QStringList *items) const;
    static void FillItemsFromPickList(const QString &text, QStringList *items);
    static void FillItemsWithTableFields(const TPluginHolder &selected, QStringList *items);
    static void FillItemsFromQuery(TDirectDB *connection, const QString &sql, QStringList *items);
    // A value as written between enclosedStart and enclosedEnd: when both are
    // the same quote character, that quote is doubled inside the value.
    QString Enclose(const QString &text) const;
};

// An administrative task of a plug-in: an SQL template whose "?" markers
// its parameters fill.
class TAdminTask
{
public:
    TAdminTask() = default;
    ~TAdminTask();
    TAdminTask(const TAdminTask &) = delete;
    TAdminTask &operator=(const TAdminTask &) = delete;

    QString name;
    int appliesTo = 0;
    bool promptType = false;
    QString sqlString;
    QString id;
    QString templateType; // "custom": offered in the additional-tasks menu
    bool menuSeparator = false;
    QString title;
    QList<TAdminTaskParam *> params; // owned, in file order

    // "Tabrix_INDEX" 2, "Tabrix_TABLE" 3, "Tabrix_VIEW" 4, "Tabrix_StoredProc" 5, else 0.
    void SetAppliesTo(const QString &text);
    void SetPromptType(const QString &text); // "Dialog"
    int GetMaxParamPosition() const;         // 0 without a position above 0
    TAdminTaskParam *FindParam(int ordinal) const;
};

// What a parameter's control holds, read off the window (or set by a test).
struct TAdminParamState {
    bool exists = false;     // a control was created for the parameter
    QString text;            // caption or text (check box, label, combo box, edit box)
    bool checked = false;    // check box ticked
    int chosen = -1;         // combo box item chosen, -1 none
    QStringList selected;    // list box: selected items; check list box: ticked items, in item order
};

// The value text of a position (ordinal -10000: any parameter at it): the
// values of its parameters joined by their separators, each enclosed,
// within the prefix and postfix of the last parameter there.
constexpr int kAnyOrdinal = -10000;
QString AdminParamValueText(const TAdminTask &task, const QList<TAdminParamState> &states, int position,
                            int ordinal = kAnyOrdinal);
// The task's SQL with every marker up to the greatest position replaced by
// its value text, left to right, never inside a value already put in.
QString BuildAdminTaskSql(const TAdminTask &task, const QList<TAdminParamState> &states);
// The first mandatory parameter without a value, or null.
TAdminTaskParam *FindMissingMandatory(const TAdminTask &task, const QList<TAdminParamState> &states);
// The texts of the exclusive-group boxes for the parameter of `ordinal`.
QStringList ExclusiveConflictMessages(const TAdminTask &task, const QList<TAdminParamState> &states, int ordinal);
// The window's height for the greatest bottom edge of the controls.
int AdminTaskWindowHeight(int maxBottom);
// A lookup query with "%TabrixVar_CurrentSelectedObject%" replaced by the
// selected object's name and "%TabrixVar_CurrentSelectedSchema%" by its
// schema (so that a lookup keeps to that schema's object of the name), single
// quotes doubled (each stands in a literal).
QString ReplaceSelectedObject(const QString &sql, const QString &objectName, const QString &schema = QString());
