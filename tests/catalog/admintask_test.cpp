// Administrative tasks of a plug-in: reading them from the file, and the
// value texts, SQL, checks and window height they give on plain values.
#include "catalog/admintask.h"
#include "catalog/dbplugin.h"

#include "boxes.h"
#include "plugintestsupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace {
// Three tasks that differ in one detail at a time. First has the accepted spellings of its task
// attributes, Second has near misses of them ("dialog", "yes") and no parameter list, and Third
// has a target that is not recognised. Inside First, the opening parameter has unreadable numbers
// and "TRUE", and the next one has well-formed values.
const QString kTasks = QStringLiteral(
    "<adminTasks>"
    "<task name=\"First\" id=\"f\" appliesTo=\"Tabrix_INDEX\" promptType=\"Dialog\" templateType=\"custom\" title=\"T1\" menuSeparator=\"1\">"
    "<sqlString><![CDATA[select ?]]></sqlString>"
    "<paramList>stray text<!-- note -->\n"
    "<param position=\"x\" tabOrder=\"y\" control=\"label\" mandatory=\"TRUE\"/>\n"
    "<param position=\"3\" tabOrder=\"4\" control=\"editbox\" mandatory=\"true\"><lookupSQL><![CDATA[select 1]]></lookupSQL></param>"
    "</paramList></task>"
    "<task name=\"Second\" appliesTo=\"Tabrix_VIEW\" promptType=\"dialog\" templateType=\"standard\" menuSeparator=\"yes\"/>"
    "<task name=\"Third\" appliesTo=\"Other\" templateType=\"custom\"><sqlString>vacuum</sqlString></task>"
    "</adminTasks>");

// Builds a task directly, without a plug-in file. Each parameter is copied to the heap, so a test
// may go on using its own copy, and a pointer returned by a check has to be compared with
// task->params, not with the test's variable.
std::unique_ptr<TAdminTask> Task(const QString &sql, const QList<TAdminTaskParam> &params)
{
    auto task = std::make_unique<TAdminTask>();
    task->sqlString = sql;
    int ordinal = 0;
    for (const TAdminTaskParam &p : params) {
        auto *copy = new TAdminTaskParam(p);
        // Counts from 1 without gaps. The file reader can give higher numbers, because text and
        // comments in front of a parameter count there too.
        copy->ordinal = ++ordinal;
        task->params << copy;
    }
    return task;
}

// The texts default to empty, so a case spells out just what it is about. Label, group, mandatory
// flag and the prefix and postfix values are not covered here; tests that need them set them on
// the returned copy.
TAdminTaskParam Param(int position, const char *control, const char *value = "", const char *start = "",
                      const char *end = "", const char *separator = "")
{
    TAdminTaskParam p;
    p.position = position;
    p.control = QLatin1String(control);
    p.value = QLatin1String(value);
    p.enclosedStart = QLatin1String(start);
    p.enclosedEnd = QLatin1String(end);
    p.separator = QLatin1String(separator);
    return p;
}

// State of a control that is present and shows this text. The exists flag matters even for an
// empty text: a label with Text("") still gives its enclosing marks, while a default state gives
// nothing.
TAdminParamState Text(const QString &text)
{
    TAdminParamState s;
    s.exists = true;
    s.text = text;
    return s;
}

// The caption is what the box contributes when it is ticked: Checked("Beta") puts Beta into the
// SQL, and the same box unticked puts in nothing.
TAdminParamState Checked(const QString &caption, bool checked = true)
{
    TAdminParamState s = Text(caption);
    s.checked = checked;
    return s;
}

// State for list controls, whose value comes from the selected items and not from the text.
TAdminParamState Selected(const QStringList &items)
{
    TAdminParamState s;
    s.exists = true;
    s.selected = items;
    return s;
}
} // namespace

// Reads the three tasks back through a real file. The expected values show how strict each
// attribute is and what it falls back to when it cannot be read.
TEST(AdminTasks, ReadFromThePluginFile)
{
    using namespace plugintest;
    const QString folder = testenv::NewFolder(QStringLiteral("tasks"));
    TDBPlugin plugin(WriteFile(folder, QStringLiteral("qsx_tasks.xml"), MinimalPlugin(QStringLiteral("T"), QStringLiteral("T"), kTasks)));
    ASSERT_EQ(plugin.GetAdminTasks().size(), 3);
    const TAdminTask *first = plugin.FindAdminTask(QStringLiteral("First"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, QStringLiteral("f"));
    // The target name is turned into a number: 2 for Tabrix_INDEX, 4 for Tabrix_VIEW, and 0 for a
    // name that is not known, as in Third.
    EXPECT_EQ(first->appliesTo, 2);
    // Case matters here: "Dialog" reads as true, while the "dialog" of Second reads as false.
    EXPECT_TRUE(first->promptType);
    EXPECT_TRUE(first->menuSeparator);
    EXPECT_EQ(first->title, QStringLiteral("T1"));
    EXPECT_EQ(first->sqlString, QStringLiteral("select ?"));
    ASSERT_EQ(first->params.size(), 2);
    // Ordinals count the text and comment children before each parameter
    // (the reader keeps no whitespace-only text).
    EXPECT_EQ(first->params[0]->ordinal, 3);
    // The fallbacks differ. A position that is not a number becomes -2, which keeps it apart from
    // real positions, but an unreadable tab order becomes 0.
    EXPECT_EQ(first->params[0]->position, -2);
    EXPECT_EQ(first->params[0]->tabOrder, 0);
    // "TRUE" does not count as mandatory; the lower-case "true" of the next parameter does.
    EXPECT_FALSE(first->params[0]->mandatory);
    EXPECT_EQ(first->params[1]->ordinal, 4);
    EXPECT_EQ(first->params[1]->position, 3);
    EXPECT_EQ(first->params[1]->tabOrder, 4);
    EXPECT_TRUE(first->params[1]->mandatory);
    EXPECT_EQ(first->params[1]->lookupSQL, QStringLiteral("select 1"));
    // The highest of -2 and 3. The unreadable position does not disturb the result.
    EXPECT_EQ(first->GetMaxParamPosition(), 3);

    const TAdminTask *second = plugin.FindAdminTask(QStringLiteral("Second"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->appliesTo, 4);
    EXPECT_FALSE(second->promptType);
    EXPECT_FALSE(second->menuSeparator);
    EXPECT_TRUE(second->params.isEmpty());
    EXPECT_EQ(second->GetMaxParamPosition(), 0);
    EXPECT_EQ(plugin.FindAdminTask(QStringLiteral("Third"))->appliesTo, 0);

    // Names must match exactly: neither a different case nor a trailing blank finds the task, and
    // the answer is then null.
    EXPECT_EQ(plugin.FindAdminTask(QStringLiteral("first")), nullptr);
    EXPECT_EQ(plugin.FindAdminTask(QStringLiteral("First ")), nullptr);
    EXPECT_EQ(plugin.CountCustomAdminTasks(), 2);
    // The list starts with an entry of its own to show that names are appended, in file order, and
    // that the list is not cleared first.
    QStringList names{QStringLiteral("kept")};
    plugin.GetCustomAdminTaskNames(&names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("kept"), QStringLiteral("First"), QStringLiteral("Third")}));

    // A plug-in without an adminTasks element gives an empty list and a count of 0, not an error.
    TDBPlugin none(WriteFile(folder, QStringLiteral("qsx_none.xml"), MinimalPlugin(QStringLiteral("N"), QStringLiteral("N"))));
    EXPECT_TRUE(none.GetAdminTasks().isEmpty());
    EXPECT_EQ(none.CountCustomAdminTasks(), 0);
}

TEST(AdminTasks, BoundsPositionsAndResolvedValues)
{
    // Empty pieces are dropped before counting, so "1,,2,3,4" still has four numbers. Blanks
    // around a number are ignored, and a piece that is no number counts as 0. With any other count
    // than four the call returns false.
    const struct {
        const char *text;
        bool ok;
        int l, t, w, h;
    } cases[] = {{"1,2,3,4", true, 1, 2, 3, 4}, {"1,,2,3,4", true, 1, 2, 3, 4}, {"a, 2 ,3,4", true, 0, 2, 3, 4},
                 {"1,2,3", false, -1, -1, -1, -1}, {"1,2,3,4,5", false, -1, -1, -1, -1}, {"", false, -1, -1, -1, -1}};
    for (const auto &c : cases) {
        // Preset to -1, so that the refused cases also prove that the outputs are left untouched.
        int l = -1, t = -1, w = -1, h = -1;
        EXPECT_EQ(TAdminTaskParam::ParseBounds(QLatin1String(c.text), &l, &t, &w, &h), c.ok) << c.text;
        EXPECT_EQ(QList<int>({l, t, w, h}), QList<int>({c.l, c.t, c.w, c.h})) << c.text;
    }
    // The maximum never drops below 0, even when a position is negative.
    auto task = Task(QString(), {Param(-2, "label"), Param(0, "label")});
    EXPECT_EQ(task->GetMaxParamPosition(), 0);
    task = Task(QString(), {Param(2, "label"), Param(5, "label"), Param(1, "label")});
    EXPECT_EQ(task->GetMaxParamPosition(), 5);

    TPluginHolder holder{QStringLiteral("s1"), QStringLiteral("my table"), QStringLiteral("s1.my table"), nullptr};
    // Three placeholder names are replaced from the holder. Tabrix_TABLEFIELDS passes through
    // unchanged, and so does a placeholder in the wrong case, just like plain text.
    const struct {
        const char *value, *resolved;
    } values[] = {{"Tabrix_FULLOBJNAME", "s1.my table"}, {"Tabrix_SCHEMA", "s1"}, {"Tabrix_OBJNAME", "my table"},
                  {"Tabrix_TABLEFIELDS", "Tabrix_TABLEFIELDS"}, {"plain", "plain"}, {"tabrix_objname", "tabrix_objname"}};
    for (const auto &v : values)
        EXPECT_EQ(Param(1, "checkbox", v.value).ResolveValue(holder), QLatin1String(v.resolved)) << v.value;

    QStringList items;
    // Empty pieces between or after the bars give no item: "a||b|" yields two.
    TAdminTaskParam::FillItemsFromPickList(QStringLiteral("a||b|"), &items);
    EXPECT_EQ(items, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    TAdminTaskParam::FillItemsWithTableFields(holder, &items); // no table: nothing
    EXPECT_EQ(items.size(), 2);

    // A bottom edge from 1 to 199 gives that value plus 300, so 150 becomes 450. From 200 on the
    // height stays at 500, and 0 or a negative value also gives 500 instead of something smaller.
    const struct {
        int bottom, height;
    } heights[] = {{150, 450}, {0, 500}, {-1, 500}, {199, 499}, {200, 500}, {350, 500}, {1, 301}};
    for (const auto &h : heights)
        EXPECT_EQ(AdminTaskWindowHeight(h.bottom), h.height) << h.bottom;
}

TEST(AdminTasks, ValueTextsOfAPosition)
{
    // The two parameters share position 1 but have different marks, separators and wrappings, so
    // the result shows which of them supplied each part.
    TAdminTaskParam first = Param(1, "checkbox", "", "[", "]", ",");
    first.prefixValue = QStringLiteral("P1(");
    first.postfixValue = QStringLiteral(")1");
    TAdminTaskParam second = Param(1, "checkbox", "", "<", ">", "+");
    second.prefixValue = QStringLiteral("P2(");
    second.postfixValue = QStringLiteral(")2");
    auto task = Task(QStringLiteral("x ? y"), {first, second});
    // Two check boxes at one position: both values, the second's separator and wrapping.
    EXPECT_EQ(AdminParamValueText(*task, {Checked("A"), Checked("B")}, 1), QStringLiteral("P2([A]+<B>)2"));
    // The unticked second box adds neither value nor separator, yet its prefix and postfix still
    // wrap the result.
    EXPECT_EQ(AdminParamValueText(*task, {Checked("A"), Checked("B", false)}, 1), QStringLiteral("P2([A])2"));
    // With 1 as the last argument the second box is left out although it is ticked, and the
    // wrapping comes from the first.
    EXPECT_EQ(AdminParamValueText(*task, {Checked("A"), Checked("B")}, 1, 1), QStringLiteral("P1([A])1"));
    // Without any value the result is empty; prefix and postfix are not written around nothing.
    EXPECT_EQ(AdminParamValueText(*task, {Checked("A", false), Checked("B", false)}, 1), QString());

    // A combo box has both a chosen index and a shown text. With index -1 the text is ignored, as
    // the unchosen case below expects.
    const auto combo = [](int chosen, const char *text) {
        TAdminParamState s = Text(QLatin1String(text));
        s.chosen = chosen;
        return s;
    };
    const struct {
        const char *name;
        QList<TAdminTaskParam> params;
        QList<TAdminParamState> states;
        const char *value;
    } cases[] = {
        // A list box after a value: its first item follows without a separator.
        {"list after value", {Param(1, "editbox", "", "", "", ";"), Param(1, "listbox", "", "'", "'", ",")},
         {Text("e"), Selected({"x"})}, "e'x'"},
        {"check list items", {Param(1, "checklistbox", "", "\"", "\"", ", ")}, {Selected({"a", "b"})}, "\"a\", \"b\""},
        {"combo unchosen", {Param(1, "combobox")}, {combo(-1, "shown")}, ""},
        {"combo chosen", {Param(1, "combobox")}, {combo(0, "one")}, "one"},
        {"empty edit", {Param(1, "editbox")}, {Text("")}, ""},
        {"label always counts", {Param(1, "label", "", "<", ">")}, {Text("")}, "<>"},
        {"no control", {Param(1, "label")}, {TAdminParamState()}, ""},
        // A value enclosed in one quote character has that quote doubled.
        {"quote doubled", {Param(1, "editbox", "", "\"", "\"")}, {Text("a\"b")}, "\"a\"\"b\""},
        {"single quote", {Param(1, "editbox", "", "N'", "'")}, {Text("it's")}, "N'it''s'"},
        {"brackets raw", {Param(1, "editbox", "", "[", "]")}, {Text("a]b")}, "[a]b]"},
    };
    for (const auto &c : cases) {
        auto t = Task(QStringLiteral("?"), c.params);
        EXPECT_EQ(AdminParamValueText(*t, c.states, 1), QLatin1String(c.value)) << c.name;
    }
}

TEST(AdminTasks, SqlMandatoryAndExclusiveChecks)
{
    // The SQL has four markers but the positions end at 3, so the last "?" must survive in both
    // results.
    TAdminTaskParam name = Param(2, "editbox", "", "\"", "\"");
    name.mandatory = true;
    name.label = QStringLiteral("Index Name");
    TAdminTaskParam a = Param(1, "editbox");
    a.grouped = QStringLiteral("g");
    a.label = QStringLiteral("Alpha");
    TAdminTaskParam b = Param(3, "checkbox", "Beta");
    b.grouped = QStringLiteral("g");
    auto task = Task(QStringLiteral("A ? B ? C ? D ?"), {a, name, b});
    // A value holding "?" stays as it is; markers fill left to right.
    EXPECT_EQ(BuildAdminTaskSql(*task, {Text("why?"), Text("n?"), Checked("Beta")}),
              QStringLiteral("A why? B \"n?\" C Beta D ?"));
    // A position without value removes its marker.
    EXPECT_EQ(BuildAdminTaskSql(*task, {Text(""), Text("n"), Checked("Beta", false)}),
              QStringLiteral("A  B \"n\" C  D ?"));

    // Returns the task's own parameter, the one whose edit box is empty, or null when nothing is
    // missing.
    EXPECT_EQ(FindMissingMandatory(*task, {Text("x"), Text(""), Checked("Beta")}), task->params[1]);
    EXPECT_EQ(FindMissingMandatory(*task, {Text("x"), Text("n"), Checked("Beta")}), nullptr);

    const QList<TAdminParamState> both{Text("x"), Text("n"), Checked("Beta")};
    // The message uses the label Alpha for the edit box. The check box has no label and appears by
    // its caption, Beta.
    EXPECT_EQ(ExclusiveConflictMessages(*task, both, 1),
              QStringList{QStringLiteral("Fields Alpha and Beta are mutually exclusive. You cannot specify values for both of them")});
    // The conflict is found from either side: asking for position 3 also gives one message.
    EXPECT_EQ(ExclusiveConflictMessages(*task, both, 3).size(), 1);
    EXPECT_TRUE(ExclusiveConflictMessages(*task, both, 2).isEmpty()); // no group
    // An unticked box has no value, so a shared group alone is no conflict.
    EXPECT_TRUE(ExclusiveConflictMessages(*task, {Text("x"), Text("n"), Checked("Beta", false)}, 1).isEmpty());

    // Both occurrences are replaced, and the quote in the name is doubled so that it stays inside
    // the SQL literal around it.
    EXPECT_EQ(ReplaceSelectedObject(QStringLiteral("where t = '%TabrixVar_CurrentSelectedObject%' or u = '%TabrixVar_CurrentSelectedObject%'"),
                                    QStringLiteral("it's")),
              QStringLiteral("where t = 'it''s' or u = 'it''s'"));
}
