#pragma once
#include "catalog/domdocument.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TAdminTask;
class TCodeTemplate;
class TExtendedNode;
class TDirectDB;
struct TSQLTypeInfo;

// The texts a plug-in query binds by keyword ("Tabrix_SCHEMA",
// "Tabrix_OBJNAME", "Tabrix_FULLOBJNAME", "Tabrix_INDEXNAME",
// "Tabrix_PARENTVALUE").
using TBindValues = QHash<QString, QString>;

// What binding needs to know of the driver: its type list (literal prefix and
// suffix of each type) and whether its string literals take backslash escapes.
struct TBindTarget {
    const QList<TSQLTypeInfo> *types = nullptr;
    bool backslashEscapes = false;
    // The target of a connection (MariaDB and MySQL escape with backslashes).
    static TBindTarget Of(TDirectDB *connection);
};

// One database plug-in: a definition file that holds the DBMS-specific SQL,
// settings and rewrite rules, read once into a document tree and validated,
// then asked on demand. Lookups match names exactly, letter case included.
class TDBPlugin
{
public:
    // Loads the file; throws TDOMLoadError when it cannot be read as a whole,
    // well-formed document.
    explicit TDBPlugin(const QString &path);
    // A plug-in without a file: every lookup finds nothing (subclasses give
    // their own settings and queries).
    TDBPlugin();
    virtual ~TDBPlugin();
    TDBPlugin(const TDBPlugin &) = delete;
    TDBPlugin &operator=(const TDBPlugin &) = delete;

    // SQL variables of query texts are replaced by the query window's
    // replacer, installed at start-up; without one the text runs as written.
    using VariableReplacer = std::function<QString(TDirectDB *connection, TDBPlugin *plugin, const QString &text)>;
    static void SetVariableReplacer(VariableReplacer replacer);
    static QString ReplaceVariables(TDirectDB *connection, TDBPlugin *plugin, const QString &text);

    // ---- identity ---------------------------------------------------------
    QString GetFileName() const { return m_filePath; }
    QString GetAlias();
    QString GetDBName();
    bool IsGenericOdbc();
    TDOMDocument *Document() const { return m_document.get(); }

    // ---- lookups in the tree ----------------------------------------------
    // The first element child named `name`; with `wholeSubtree` the first such
    // element anywhere below `node`, depth first in document order.
    static TDOMElement *FindElement(const TDOMNode *node, const QString &name, bool wholeSubtree);
    static TDOMAttr *FindAttribute(const TDOMNode *element, const QString &name);
    static QString GetAttributeText(const TDOMNode *element, const QString &name);
    // The data of the element's first child when it is text or CDATA, else "".
    static QString GetElementText(const TDOMNode *element);
    static QString GetNodeText(const TDOMNode *node, const QString &name);
    // The top element "TabrixDatabaseType" (a direct child of the document).
    TDOMElement *TopElement() const;

    // ---- validation -------------------------------------------------------
    bool Validate();
    bool ValidateQuery(const TDOMNode *candidate);
    bool ValidateExtension(const TDOMElement *extension);
    QString GetErrors() const { return m_errors; }

    // ---- code templates ---------------------------------------------------
    const QList<TCodeTemplate *> &GetCodeTemplates();
    int ReadCodeTemplates();

    // ---- administrative tasks ----------------------------------------------
    // Reads the adminTasks subtree (done when the plug-in is loaded).
    void ReadAdminTasks();
    TAdminTask *FindAdminTask(const QString &name) const;
    int CountCustomAdminTasks() const;
    void GetCustomAdminTaskNames(QStringList *list) const;
    const QList<TAdminTask *> &GetAdminTasks() const { return m_adminTasks; }

    // ---- extended catalog nodes ------------------------------------------
    // Builds the first-level nodes of the extendedNodes subtree, their queries
    // bound to `schema` and `objectName`, unless the list already holds nodes.
    void processExtensions(TDirectDB *connection, const QString &schema, const QString &objectName);
    // Builds the node's second-level node (its first nested extension), whose
    // query holds "::DATA::" and the parameter's tag where the chosen row's
    // value goes (see FillDataMarker); nothing when it already has one.
    void ProcessChildExtensions(TDirectDB *connection, TExtendedNode *node);
    const QList<TExtendedNode *> &GetExtendedNodes() const { return m_extendedNodes; }
    void ClearExtendedNodes();
    // Hands the built first-level nodes to the caller, who then owns them
    // (a window keeps its own, bound to its own schema); the list is empty after.
    QList<TExtendedNode *> TakeExtendedNodes();

    // A value escaped for a literal whose closing delimiter is `suffix`: the
    // delimiter doubled inside it (and backslashes doubled where the target
    // takes backslash escapes).
    static QString EscapeLiteralText(const QString &value, const QString &suffix, const TBindTarget &target);
    // Puts `value` in place of "::DATA::" + `tag` (three digits) in a
    // second-level query. Inside a quoted literal the value is escaped for
    // that quote; outside one only a number is put in. "" when the value
    // cannot be put in safely.
    static QString FillDataMarker(const QString &sql, const QString &tag, const QString &value,
                                  const TBindTarget &target);

    // ---- support flags ----------------------------------------------------
    bool SupportsViews();
    bool SupportsStoredProcedures();
    bool SupportsTriggers();
    bool SupportsCreateTable();
    bool SupportsCreateIndex();
    bool SupportsDropIndex();
    bool SupportsExplain();

    // ---- queries ----------------------------------------------------------
    // The candidate of a section that serves the DBMS version (major.minor read
    // as a decimal number); null for a section without element children.
    static TDOMElement *SelectQueryForVersion(const TDOMElement *section, double dbmsVersion);
    TDOMElement *SelectQueryForVersion(const TDOMElement *section, TDirectDB *connection);
    // major.minor read as a decimal number ("8" and "10" give 8.1); -1 when no number.
    static double VersionNumber(const QString &major, const QString &minor);
    // Bound SQL of a section's chosen candidate; `column` and `postProcessor`
    // (either may be null) get the candidate's colnum and postProcessor.
    QString GetQuery(const TDOMElement *section, const QString &schema, const QString &objectName,
                     const QString &fullName, const QString &indexName, TDirectDB *connection, int *column,
                     QString *postProcessor);
    // The text of `sqlString` with its "?" markers filled (see dbpluginquery.cpp);
    // "" when the binding fails.
    QString BindParameters(const TDOMElement *sqlString, const TBindValues &values, TDirectDB *connection);
    static QString BindParameters(const TDOMElement *sqlString, const TBindValues &values, const TBindTarget &target);

    virtual QString GetParameter(const QString &name);
    // True for an owner the plug-in's "SystemSchemas" parameter names: a
    // comma-separated list of LIKE patterns ("%", "_", "\" escaping), matched
    // without regard to letter case. Lists of the user's objects leave such
    // owners out; no owner is a system one without the parameter.
    bool IsSystemSchema(const QString &owner);
    // True for a table name the "SystemTables" parameter names (the same
    // form): the database's own tables, which scripts leave out.
    bool IsSystemTable(const QString &name);
    // The query of what each object uses: one row per pair, the user's
    // "owner.name" and the used "owner.name" joined by a tab (relations and
    // functions of every kind). Empty when the plug-in has none.
    QString GetDependencyQuery(TDirectDB *connection);
    virtual QString GetTriggerQuery(const QString &schema, const QString &tableName, TDirectDB *connection,
                                    QString *postProcessor);
    virtual QString GetRecordCountQuery(const QString &schema, const QString &tableName, TDirectDB *connection,
                                        QString *postProcessor);
    // With `forScript`, the plug-in's "procedureScriptDDL" query where it has
    // one: the text as a script that is run again writes it (its line ends
    // kept however the script's lines are joined).
    QString GetProcedureQuery(const QString &schema, const QString &name, TDirectDB *connection, int *column,
                              QString *postProcessor, bool forScript = false);
    QString GetViewQuery(const QString &schema, const QString &name, TDirectDB *connection, int *column,
                         QString *postProcessor);
    QString GetCreateTableQuery(const QString &schema, const QString &tableName, TDirectDB *connection, int *column,
                                QString *postProcessor);
    QString GetIndexDetailsQuery(const QString &schema, const QString &tableName, const QString &indexName,
                                 TDirectDB *connection, QString *postProcessor);
    QString GetDropIndexScript(const QString &schema, const QString &tableName, const QString &indexName,
                               TDirectDB *connection, int *column, QString *postProcessor);
    // With `run` the SQL is run and its first column returned, one line per row.
    QString GetCreateIndexQuery(const QString &schema, const QString &tableName, const QString &indexName,
                                TDirectDB *connection, bool run, QString *postProcessor);
    // Kinds: "WT_TABLE", "WT_INDEX", "WT_VIEW", "WT_PROCEDURE", "WT_TRIGGER", "WT_CUSTOM".
    QString GetSearchQuery(TDirectDB *connection, const QString &kind, const QString &namePattern,
                           const QString &schemaPattern);
    TDOMElement *FindSearchEntry(const QString &kind, const QString &name);
    QString GetUserCommentQuery(TDirectDB *connection);

    // By an owner-qualified text (split at its first dot where the data
    // source has owners), or by owner and name apart.
    QString GetProcedureText(const QString &name, TDirectDB *connection);
    QString GetProcedureText(const QString &schema, const QString &name, TDirectDB *connection,
                             bool forScript = false);
    QString GetViewText(const QString &name, TDirectDB *connection);
    QString GetViewText(const QString &schema, const QString &object, TDirectDB *connection);
    // Runs each statement of `sql` and collects the values of `column`
    // (1-based); true when every statement ran and every value was read.
    bool RunQueryForColumn(TDirectDB *connection, const QString &sql, QStringList *list, int column,
                           bool concatenate);
    static QString PostProcess(const QString &text, const QString &postProcessor);

    QString GetFriendlyTableTypeName(const QString &realName);
    QString GetRealTableTypeName(const QString &friendlyName);
    bool IsTableTypeVisible(const QString &realName);

    bool GetExplainPrerequisiteTables(QStringList *list);
    QString GetExplainPrerequisiteDDL();
    QString GetExplainDeleteQuery(const QString &statement);
    QString GetExplainInsertQuery(const QString &statement);
    // `displayKind` becomes 1 for "grid" and 2 for "text".
    QString GetExplainSelectQuery(const QString &statement, int *displayKind);

private:
    bool SectionSupported(const QString &section, const QString &onValue);
    bool MatchesLikeParameter(const QString &parameter, const QString &text);
    QString ReplaceExplainMarkers(const QString &text, const QString &statement) const;
    void AddError(const QString &message);

    QString m_filePath;
    QString m_alias;
    QString m_dbName;
    std::unique_ptr<TDOMDocument> m_document;
    std::unique_ptr<QList<TCodeTemplate *>> m_codeTemplates; // owned entries
    QList<TExtendedNode *> m_extendedNodes;                  // owned
    QList<TAdminTask *> m_adminTasks;                        // owned
    QString m_errors;
};
