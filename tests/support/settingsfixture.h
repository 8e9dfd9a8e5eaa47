#pragma once
#include <QString>
#include <gtest/gtest.h>

// A test with the settings store open on a fresh, private "Tabrix.conf"
// (no fallback file); closed again after the test.
class SettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Replaces the file with the general section holding `body` (key=value lines).
    void WriteMainSection(const QString &body);
    QString FileText() const;

    QString file;
};
