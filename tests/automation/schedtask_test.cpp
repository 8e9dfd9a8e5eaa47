// Scheduled tasks: the task script as written and read back, file names, and
// the task list file.
#include "app/scramble.h"
#include "automation/schedtask.h"
#include "automation/taskmanager.h"
#include "fakecrontab.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <functional>
#include <unistd.h>

namespace {

// The script without its first line (the creation time) and with the
// scrambled password replaced by "<pw>".
QString Body(const QString &script)
{
    // The 2 steps over the CR LF itself, so the body starts with the second line.
    QString body = script.mid(script.indexOf(QLatin1String("\r\n")) + 2);
    // The first group holds the call up to the opening quote of its third argument, the second the
    // scrambled password. Values are matched up to the next double quote, which works because
    // WriteScript refuses values that contain one.
    static const QRegularExpression enc(QStringLiteral("(qzsFunc_AutoLoginEnc\\(\"[^\"]*\", \"[^\"]*\", \")([^\"]*)\""));
    return body.replace(enc, QStringLiteral("\\1<pw>\""));
}

// The base that the tests change field by field. Output file and recipient are left empty, which
// gives the short forms: an empty second argument for qzsFunc_RunScript and a mail call with two
// arguments.
TSchedTask TypeZero()
{
    TSchedTask t;
    t.TaskName = QStringLiteral("Nightly");
    t.TaskType = 0;
    t.DSN = QStringLiteral("Sales");
    t.UserID = QStringLiteral("joe");
    t.Password = QStringLiteral("s3cret");
    t.InputFile = QStringLiteral("/data/load.sql");
    t.EmailOption = 3;
    t.AttachOutput = true;
    t.AutoTerminate = true;
    return t;
}
} // namespace

// Compares whole scripts, so the wording of the comments, the blank lines and the order of the
// blocks are all fixed: name, login, work, mail, terminate. A change to any of them shows up here.
TEST(SchedTask, WriteScriptGoldens)
{
    // Expected for type 0 only. The scripts of types 1 to 5 hold no login call.
    const QString connect = QStringLiteral(
        "-- Following script will establish connection to the database\r\n"
        "qzsFunc_AutoLoginEnc(\"Sales\", \"joe\", \"<pw>\")\r\n\r\n"
        "-- Following function will run the scripts\r\n");
    struct Case {
        const char *what;
        // Gets a fresh TypeZero for each row, so a row states only what differs and cannot affect
        // the next one.
        std::function<void(TSchedTask &)> change;
        QString body;
    };
    // A recipient decides between the two-argument and the five-argument mail call. With attaching
    // on, the second argument is $FILE_ATTACHMENTS, preceded by the output file and "|||" if there
    // is one; with attaching off it is empty. The text after the last call also varies: a script
    // that ends with the terminate call has no line end, the others close with an empty line.
    const Case cases[] = {
        {"type 0, no output, attach, no recipient", [](TSchedTask &) {},
         QStringLiteral("-- Task name: Nightly\r\n\r\n") + connect
             + QStringLiteral("qzsFunc_RunScript(\"/data/load.sql\", \"\")\r\n\r\n"
                              "-- Send status email\r\nqzsFunc_SendStatusEmail(\"3\", \"$FILE_ATTACHMENTS\")\r\n\r\n"
                              "-- Finally terminate Tabrix\r\nqzsFunc_AutoTerminate()")},
        {"output file attached, five mail arguments",
         [](TSchedTask &t) {
             // One backslash each in the value, and the script shows them unchanged: backslash is
             // no escape character in a call.
             t.OutputFile = QStringLiteral("C:\\out\\r.txt");
             t.EmailOption = 2;
             t.EmailRecipient = QStringLiteral("a@x.test, b@x.test");
             t.EmailSenderName = QStringLiteral("Tabrix");
             t.EmailSenderAddress = QStringLiteral("t@x.test");
             t.AutoTerminate = false;
         },
         QStringLiteral("-- Task name: Nightly\r\n\r\n") + connect
             + QStringLiteral("qzsFunc_RunScript(\"/data/load.sql\", \"C:\\out\\r.txt\")\r\n\r\n"
                              "-- Send status email\r\nqzsFunc_SendStatusEmail(\"2\", \"C:\\out\\r.txt|||$FILE_ATTACHMENTS\", "
                              "\"a@x.test, b@x.test\", \"Tabrix\", \"t@x.test\")\r\n\r\n")},
        {"option 0 writes no mail call",
         [](TSchedTask &t) {
             // Attaching is still on and a recipient is set, yet option 0 alone suppresses the
             // whole mail block.
             t.EmailOption = 0;
             t.EmailRecipient = QStringLiteral("a@x.test");
             t.TaskType = 1;
         },
         QStringLiteral("-- Task name: Nightly\r\n\r\n-- Execute export routine\r\nqzsFunc_ExportData(\"/data/load.sql\")\r\n\r\n"
                        "-- Finally terminate Tabrix\r\nqzsFunc_AutoTerminate()")},
        {"type 2", [](TSchedTask &t) { t.TaskType = 2; t.EmailOption = 0; t.AutoTerminate = false; },
         QStringLiteral("-- Task name: Nightly\r\n\r\n-- Execute export routine\r\nqzsFunc_HtmlExport(\"/data/load.sql\")\r\n\r\n")},
        {"type 3", [](TSchedTask &t) { t.TaskType = 3; t.EmailOption = 0; t.AutoTerminate = false; },
         QStringLiteral("-- Task name: Nightly\r\n\r\n-- Generate schema diff report\r\nqzsFunc_SchemaDiff(\"/data/load.sql\")\r\n\r\n")},
        {"type 4", [](TSchedTask &t) { t.TaskType = 4; t.EmailOption = 0; t.AutoTerminate = false; },
         QStringLiteral("-- Task name: Nightly\r\n\r\n-- Generate data diff report\r\nqzsFunc_DataDiff(\"/data/load.sql\")\r\n\r\n")},
        {"type 5, attach off", [](TSchedTask &t) { t.TaskType = 5; t.EmailOption = 1; t.AttachOutput = false; t.AutoTerminate = false; },
         QStringLiteral("-- Task name: Nightly\r\n\r\n-- Execute export routine\r\nqzsFunc_ImportText(\"/data/load.sql\")\r\n\r\n"
                        "-- Send status email\r\nqzsFunc_SendStatusEmail(\"1\", \"\")\r\n\r\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TSchedTask t = TypeZero();
        c.change(t);
        QString error;
        const QString script = t.WriteScript(&error);
        // An error means an empty script, so there would be nothing useful to compare below.
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // Checked here because Body cuts this line off; its creation time differs from run to run.
        EXPECT_TRUE(script.startsWith(QLatin1String("-- Script created on ")));
        EXPECT_EQ(Body(script).toStdString(), c.body.toStdString());
    }
    // The password goes scrambled, with fresh padding on every save.
    const QString a = TypeZero().WriteScript(), b = TypeZero().WriteScript();
    EXPECT_FALSE(a.contains(QLatin1String("s3cret")));
    // The user name directly before the password serves as the anchor for finding the scrambled
    // text.
    const QRegularExpression enc(QStringLiteral("\"joe\", \"([^\"]*)\""));
    EXPECT_EQ(UnscrambleText(enc.match(a).captured(1), 8), QStringLiteral("s3cret"));
    EXPECT_NE(Body(a), QString()) ;
    // The same password gives different text on each save, which is why the scripts above can only
    // be compared with a placeholder in its place.
    EXPECT_NE(enc.match(a).captured(1), enc.match(b).captured(1));
}

TEST(SchedTask, NamesAndValuesThatCannotBeWritten)
{
    struct Case {
        const char *name;
        const char *safe;
    };
    // Only plain ASCII letters and digits survive: "Daily load #2" loses its blanks and the hash
    // sign, and "Ünï 7" keeps just n and 7. Different task names can therefore lead to the same
    // file.
    const Case names[] = {{"Daily load #2", "Dailyload2.qxf"}, {"A-1", "A1.qxf"}, {"Ünï 7", "n7.qxf"}};
    for (const Case &c : names) {
        TSchedTask t;
        t.TaskName = QString::fromUtf8(c.name);
        EXPECT_EQ(t.GetScriptFileName().toStdString(), c.safe);
    }

    // Nothing of this name is left for a file name, so WriteScript refuses it: it returns an empty
    // script and puts the reason into the error.
    TSchedTask punct = TypeZero();
    punct.TaskName = QStringLiteral(" -#! ");
    QString error;
    EXPECT_TRUE(punct.WriteScript(&error).isEmpty());
    EXPECT_NE(error.indexOf(QLatin1String("letter or digit")), -1);

    struct Field {
        // A pointer to member, so that one loop can set a different field of the task in each
        // round.
        QString TSchedTask::*member;
        const char *named;
    };
    // The message has to begin with the label of the field at fault, so that the user knows what
    // to correct.
    const Field fields[] = {
        {&TSchedTask::InputFile, "Input file"},       {&TSchedTask::OutputFile, "Output file"},
        {&TSchedTask::DSN, "Data source"},            {&TSchedTask::UserID, "User ID"},
        {&TSchedTask::Password, "Password"},          {&TSchedTask::EmailRecipient, "E-mail recipient"},
        {&TSchedTask::EmailSenderName, "Sender name"}, {&TSchedTask::EmailSenderAddress, "Sender address"},
    };
    for (const Field &f : fields) {
        TSchedTask t = TypeZero();
        // BuildFunctionCall could write this quote doubled, but a task refuses it. The check also
        // covers fields that this script would not use: without a recipient the sender name and
        // address are not written, and a quote in them is still an error.
        t.*f.member = QStringLiteral("a\"b");
        QString why;
        EXPECT_TRUE(t.WriteScript(&why).isEmpty()) << f.named;
        EXPECT_TRUE(why.startsWith(QLatin1String(f.named))) << why.toStdString();
    }
}

// Covers the way to disk and back: a saved task read into a fresh object, then hand-written
// scripts in good and bad forms, and at the end files that cannot be read.
TEST(SchedTask, ScriptFileRoundTripAndReadTable)
{
    const QString folder = testenv::NewFolder();
    const QString path = folder + QStringLiteral("/Nightly.qxf");
    TSchedTask out = TypeZero();
    out.OutputFile = QStringLiteral("C:\\out\\r.txt");
    out.AttachOutput = false;
    ASSERT_TRUE(TSchedTask::SaveScriptFile(path, out.WriteScript()));
    const QByteArray bytes = ReadBytes(path);
    // WriteScript ends at the closing parenthesis; the final line end is added by SaveScriptFile.
    EXPECT_TRUE(bytes.endsWith("qzsFunc_AutoTerminate()\r\n"));
    // In Qt's permission flags 0x0077 covers the read, write and execute bits of group and others.
    // The script holds a login, so these must all be off, while the owner keeps read access.
    EXPECT_EQ(int(QFile::permissions(path) & 0x0077), 0);
    EXPECT_TRUE(QFile::permissions(path) & QFileDevice::ReadOwner);

    TSchedTask in;
    // The script contains "-- Task name: Nightly", but ReadScript leaves the name of the object
    // alone; it reads the calls only.
    in.TaskName = QStringLiteral("kept");
    ASSERT_TRUE(in.ReadScript(path));
    EXPECT_EQ(in.TaskName, QStringLiteral("kept"));
    EXPECT_EQ(in.TaskType, 0);
    EXPECT_EQ(in.DSN, QStringLiteral("Sales"));
    // The file holds the scrambled form, and ReadScript turns it back into the plain password.
    EXPECT_EQ(in.Password, QStringLiteral("s3cret"));
    EXPECT_EQ(in.OutputFile, QStringLiteral("C:\\out\\r.txt"));
    EXPECT_EQ(in.EmailOption, 3);
    EXPECT_FALSE(in.AttachOutput);
    EXPECT_TRUE(in.AutoTerminate);

    struct Case {
        const char *what;
        const char *script;
        bool result;
        // Also compared when reading fails, because a task keeps what was read before the faulty
        // call.
        int type;
        const char *input;
        const char *recipient;
        const char *password;
        const char *error; // part of the message
    };
    // In the row with three mail arguments the export call has already set type 1 and input "t"
    // when the mail call fails, and both remain. Names are compared with their case, so
    // qzsfunc_ExportData is skipped like an unknown function and the type stays 0. A script with
    // only skipped calls is accepted, while one without any call is an error.
    const Case cases[] = {
        {"export", "qzsFunc_ExportData(\"t.xtp\")", true, 1, "t.xtp", "", "", ""},
        {"import", "qzsFunc_ImportText(\"i.tit\")", true, 5, "i.tit", "", "", ""},
        {"html", "qzsFunc_HtmlExport(\"h\")", true, 2, "h", "", "", ""},
        {"schema", "qzsFunc_SchemaDiff(\"s\")", true, 3, "s", "", "", ""},
        {"data", "qzsFunc_DataDiff(\"d\")", true, 4, "d", "", "", ""},
        {"plain login", "qzsFunc_AutoLogin(\"D\", \"u\", \"plain\")", true, 0, "", "", "plain", ""},
        {"five mail arguments", "qzsFunc_SendStatusEmail(\"2\", \"\", \"r@x\", \"n\", \"s@x\")", true, 0, "", "r@x", "", ""},
        {"three mail arguments keep the type read before",
         "qzsFunc_ExportData(\"t\")\r\nqzsFunc_SendStatusEmail(\"1\", \"\", \"r@x\")\r\nqzsFunc_AutoTerminate()", false, 1,
         "t", "", "", "qzsFunc_SendStatusEmail expects 2 parameter, which are is missing"},
        {"wrong run-script count", "qzsFunc_RunScript(\"a\")", false, 0, "", "", "",
         "qzsFunc_RunScript expects 2 parameters, which are missing"},
        {"terminate with argument", "qzsFunc_AutoTerminate(\"x\")", false, 0, "", "", "",
         "qzsFunc_AutoTerminate expects 0 parameter but parameters were found"},
        {"no call", "-- nothing here", false, 0, "", "", "", "holds no call"},
        {"unclosed call", "qzsFunc_ExportData(\"t\"", false, 0, "", "", "", "Missing closing parenthesis"},
        {"other names skipped, case counts", "qzsfunc_ExportData(\"x\")\r\nqzsFunc_Other(\"y\")", true, 0, "", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Overwrites the same file in every round, and the new TSchedTask below starts from its
        // defaults, so no row sees values of the one before.
        WriteBytes(path, QByteArray(c.script) + "\r\n");
        TSchedTask t;
        QString error;
        EXPECT_EQ(t.ReadScript(path, &error), c.result);
        EXPECT_EQ(t.TaskType, c.type);
        EXPECT_EQ(t.InputFile.toStdString(), c.input);
        EXPECT_EQ(t.EmailRecipient.toStdString(), c.recipient);
        EXPECT_EQ(t.Password.toStdString(), c.password);
        EXPECT_NE(error.indexOf(QLatin1String(c.error)), -1) << error.toStdString();
    }

    // A plain password read back is saved scrambled.
    WriteBytes(path, "qzsFunc_AutoLogin(\"D\", \"u\", \"plain\")\r\nqzsFunc_RunScript(\"a\", \"b\")\r\n");
    // Stands for a script written by hand with qzsFunc_AutoLogin, the call that carries the
    // password in plain text.
    TSchedTask hand;
    hand.TaskName = QStringLiteral("Hand");
    ASSERT_TRUE(hand.ReadScript(path));
    // Writing uses qzsFunc_AutoLoginEnc whichever call was read, so one load and save removes the
    // plain password from the script.
    const QString again = hand.WriteScript();
    EXPECT_TRUE(again.contains(QLatin1String("qzsFunc_AutoLoginEnc(\"D\", \"u\", \"")));
    EXPECT_FALSE(again.contains(QLatin1String("plain")));

    // Missing and unreadable files say so and change nothing.
    TSchedTask missing;
    QString error;
    EXPECT_FALSE(missing.ReadScript(folder + QStringLiteral("/none.qxf"), &error));
    EXPECT_TRUE(error.startsWith(QLatin1String("Script file not found. Cannot load scheduled task. ")));
    // Root may read a file whatever its permission bits say, so this case can only be set up as
    // another user.
    if (geteuid() != 0) {
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        EXPECT_FALSE(missing.ReadScript(path, &error));
        EXPECT_TRUE(error.startsWith(QLatin1String("Cannot read the task script"))) << error.toStdString();
    }
}

TEST(TaskManager, SettingsFileGoldenAndFailedWrite)
{
    const QString folder = testenv::NewFolder();
    const QString file = folder + QStringLiteral("/ScheduleTasks.conf");
    {
        // The file does not exist yet, which means an empty list and no failure.
        TTaskManager manager(file);
        EXPECT_EQ(manager.GetCount(), 0);
        // Names chosen for trouble in a settings file: two that differ only in case, one with the
        // bracket that closes a section header, and one that starts with an exclamation mark.
        const char *names[] = {"Nightly", "nightly", "a]b", "!first"};
        for (const char *name : names) {
            auto *t = new TSchedTask;
            t->TaskName = QString::fromUtf8(name);
            manager.AddTask(t);
        }
        // Changed after AddTask: the manager hands out the task object itself, and saving writes
        // its state at that moment.
        manager.GetTask(1)->EmailOption = 2;
        manager.GetTask(1)->AttachOutput = true;
        manager.GetTask(1)->EmailRecipient = QStringLiteral("a@x.test");
        EXPECT_EQ(manager.FindTask(QStringLiteral("nightly")), manager.GetTask(1));
        // The search is case-sensitive, otherwise Nightly and nightly could not be kept apart.
        EXPECT_EQ(manager.FindTask(QStringLiteral("NIGHTLY")), nullptr);
        QString error;
        ASSERT_TRUE(manager.SaveSettings(&error)) << error.toStdString();
    }
    // One section per task in the order of adding, an empty line after each, and flags as 0 or 1.
    // Only the name and the mail settings are stored here; data source, user, password and files
    // belong to the script. "a]b" is written as dsn:a%5Db because a plain bracket would end the
    // header early.
    const QByteArray golden = "[Nightly]\nEmailOption=0\nAttachOutput=0\nEmailRecipient=\nEmailSenderName=\nEmailSenderAddress=\n\n"
                              "[nightly]\nEmailOption=2\nAttachOutput=1\nEmailRecipient=a@x.test\nEmailSenderName=\nEmailSenderAddress=\n\n"
                              "[dsn:a%5Db]\nEmailOption=0\nAttachOutput=0\nEmailRecipient=\nEmailSenderName=\nEmailSenderAddress=\n\n"
                              "[!first]\nEmailOption=0\nAttachOutput=0\nEmailRecipient=\nEmailSenderName=\nEmailSenderAddress=\n\n";
    EXPECT_EQ(ReadBytes(file).toStdString(), golden.toStdString());

    // A second manager on the same file reads the list in its constructor.
    TTaskManager loaded(file);
    ASSERT_EQ(loaded.GetCount(), 4);
    EXPECT_EQ(loaded.GetTask(1)->TaskName, QStringLiteral("nightly"));
    EXPECT_EQ(loaded.GetTask(1)->EmailOption, 2);
    EXPECT_TRUE(loaded.GetTask(1)->AttachOutput);
    // The encoded header is turned back into the real name.
    EXPECT_EQ(loaded.GetTask(2)->TaskName, QStringLiteral("a]b"));
    EXPECT_EQ(loaded.GetTask(3)->TaskName, QStringLiteral("!first"));
    // Moves the others up by one: nightly is now at index 0, a]b at 1 and !first at 2. The checks
    // below count on that.
    EXPECT_TRUE(loaded.RemoveTask(loaded.GetTask(0)));
    EXPECT_FALSE(loaded.RemoveTask(nullptr));

    // Two names with one script file are found for the editor to refuse.
    auto *other = new TSchedTask;
    // "a b" and "a]b" both shrink to ab.qxf, so saving one script would overwrite the other. The
    // match is the task now at index 1.
    other->TaskName = QStringLiteral("a b");
    loaded.AddTask(other);
    EXPECT_EQ(loaded.FindSameScript(other), loaded.GetTask(1));

    // The folder refuses the new file: the old one stays whole.
    if (geteuid() != 0) {
        // Without write permission no new file can be created in the folder. As root the
        // restriction would have no effect, hence the condition around it.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QString error;
        EXPECT_FALSE(loaded.SaveSettings(&error));
        EXPECT_FALSE(error.isEmpty());
        // Gives the folder its write permission back, so that it can be used and removed as usual.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // By now the list in memory has lost Nightly and gained "a b", so a save that had got
        // through, even in part, would differ from the golden text.
        EXPECT_EQ(ReadBytes(file).toStdString(), golden.toStdString());
    }
}
