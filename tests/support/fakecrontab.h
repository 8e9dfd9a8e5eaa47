#pragma once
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
