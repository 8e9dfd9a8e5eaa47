#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TDirectDB;

// One code template: the shortcut typed in the editor (also the file name,
// not stored inside the file), a description shown in lists and the code.
struct TCodeTemplateHolder {
    QString shortcut;
    QString description;
    QString code;
    bool operator==(const TCodeTemplateHolder &o) const = default;
};

// One $ variable of template code: its name (with the "$") and description.
struct TTemplateVariable {
    QString name;
    QString description;
};

// The nine variables in the order the pick list shows them.
const QList<TTemplateVariable> &TemplateVariables();
// The eight templates written into an empty template folder, in order.
const QList<TCodeTemplateHolder> &DefaultCodeTemplates();

// The clock that the variables read; tests install a fixed one. An empty
// clock goes back to the system's.
using TemplateClock = std::function<QDateTime()>;
void SetTemplateClock(TemplateClock clock);
QDateTime TemplateNow();

// The user "$UID" stands for on a connection: the user id it was opened
// with, or for a connection string the session user the driver reports.
QString TemplateUserName(const TDirectDB *connection);

// The variables of `code` replaced (each name exactly, letter case counting,
// at most 1000 times): $BOM, $BOY, $EOM, $EOY, $NOW, $TODAY, $TOMORROW,
// $YESTERDAY as dates (and $NOW with its time) of `now`, and "$UID" by
// `user`, which stays when `user` is null.
QString ExpandVariables(const QString &code, const QDateTime &now, const QString *user);
// The same with the template clock and the user of `connection` (none:
// "$UID" stays).
QString ExpandVariables(const QString &code, const TDirectDB *connection);

// The template list and its folder of ".template" files (XML, root
// "CodeTemplate" with "description" and "code" as CDATA sections).
class TCodeTemplateList
{
public:
    // The folder holding the files; by default "CodeTemplates" in the data folder.
    explicit TCodeTemplateList(const QString &folder = QString());

    QString Folder() const { return m_folder; }
    // The file of a shortcut; creates the folder when it is missing.
    QString GetTemplateFileName(const QString &shortcut) const;

    // Reads every "*.template" file of the folder (by name) into the list; a
    // file that is no readable template is skipped, its reason added to
    // `skipped`. When the folder holds no template file at all, the default
    // templates are written and listed (failures added to `skipped`).
    void LoadTemplates(QStringList *skipped = nullptr);
    static std::optional<TCodeTemplateHolder> ReadTemplateFile(const QString &folder, const QString &fileName,
                                                               QString *error = nullptr);
    // Writes the template's file, replacing one of the same shortcut. False
    // with the path and the reason in `error`.
    bool WriteTemplateFile(const TCodeTemplateHolder &holder, QString *error) const;
    void CreateDefaultTemplates(QStringList *errors = nullptr);

    // A shortcut that can name a file and be typed as one word: not empty,
    // not "." or "..", and none of \ / > < * ? : | " blanks or control
    // characters.
    static bool IsValidShortcut(const QString &shortcut);
    static bool IsRefusedShortcutChar(QChar c);

    // Saves a template: writes its file, then puts it in the list in place of
    // the entry with the same shortcut, or appends it. Nothing changes when
    // the shortcut is refused or the file cannot be written (`error` says why).
    bool Save(const TCodeTemplateHolder &holder, QString *error);
    // Deletes the file of entry `index` and takes it out of the list; a file
    // that cannot be deleted leaves the list as it was.
    bool Remove(int index, QString *error);

    const QList<TCodeTemplateHolder> &Templates() const { return m_templates; }
    int Count() const { return int(m_templates.size()); }
    // The first entry with exactly this shortcut, -1 when none.
    int IndexOf(const QString &shortcut) const;
    // The code of the template named `word` (exact comparison) with its
    // variables expanded; empty when no template has that shortcut.
    QString ExpandTemplate(const QString &word, const TDirectDB *connection) const;

private:
    QString m_folder;
    QList<TCodeTemplateHolder> m_templates;
};
