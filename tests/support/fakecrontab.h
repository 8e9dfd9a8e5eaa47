#pragma once
#include <QByteArray>
#include <QString>

// A crontab command of the test's own on a private file, set as the setting
// "CrontabCommand" (the settings store must be open): "-l" prints the file
// ("no crontab" when it is missing, a read failure while "<file>.broken"
// exists), "-" replaces it. The machine's crontab is never touched.
class FakeCrontab
{
public:
    FakeCrontab();
    QString Dir() const { return m_dir; }
    // The crontab's file.
    QString File() const { return m_file; }
    QString Command() const { return m_command; }

private:
    QString m_dir, m_file, m_command;
};

// A file's bytes (empty when it cannot be read) and a file written whole.
QByteArray ReadBytes(const QString &path);
void WriteBytes(const QString &path, const QByteArray &bytes);

// Lines of another owner that every crontab change must keep byte for byte.
inline const QByteArray kForeign =
    "MAILTO=ops@x.test\n# backups, keep\n5 4 * * * tar czf /tmp/b-$(date +\\%d).tgz /srv  \n";
