/*
 * Feeds fixed connection strings to the parser and the password remover and compares keys, values
 * and rebuilt text; no driver or database takes part.
 */
#include "dbaccess/connstring.h"

#include <gtest/gtest.h>

// Passwords are removed by the connection-string rules: any letter case,
// blanks around the key, braced values that hold ";" or "}}".
TEST(ConnectionString, PasswordAttributesAreRemovedByOdbcRules)
{
    // A doubled closing brace does not end a braced value: {se;cret}};x} stands for se;cret};x, so
    // the attribute goes as a whole and UID=u stays. Kept attributes come out ending in a
    // semicolon, even when the input had none.
    const struct {
        const char *given;
        const char *stored;
    } cases[] = {
        {"DSN=x;UID=u;PWD=secret;", "DSN=x;UID=u;"},
        {"DSN=x;pwd=secret", "DSN=x;"},
        {"DSN=x; Pwd =secret;Port=1", "DSN=x;Port=1;"},
        {"Driver={PostgreSQL Unicode};Password=secret;Database=d;", "Driver={PostgreSQL Unicode};Database=d;"},
        {"DSN=x;PASSWORD={se;cret}};x};UID=u", "DSN=x;UID=u;"},
        {"DSN=x;PWD={a=b;c};", "DSN=x;"},
        {"PWD=first;DSN=x;pwd=second;", "DSN=x;"},
        {"DSN=x;PWDX=kept;OLDPWD=kept;", "DSN=x;PWDX=kept;OLDPWD=kept;"},
        {"DSN=x;;UID=u", "DSN=x;UID=u;"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConnectionStringWithoutPassword(QString::fromUtf8(c.given)), QString::fromUtf8(c.stored)) << c.given;
}

TEST(ConnectionString, ParsingUndoesBracesAndKeepsTheWrittenText)
{
    const QList<TConnStringAttribute> parts = ParseConnectionString(QStringLiteral("Driver={A;B}}C}; UID = me ;X"));
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].key, QStringLiteral("Driver"));
    EXPECT_EQ(parts[0].value, QStringLiteral("A;B}C"));
    EXPECT_EQ(parts[0].text, QStringLiteral("Driver={A;B}}C}"));
    EXPECT_EQ(parts[1].key, QStringLiteral("UID"));
    EXPECT_EQ(parts[1].value, QStringLiteral("me"));
    EXPECT_EQ(parts[2].key, QStringLiteral("X"));
    // A key without an equals sign is still an attribute. The comparison holds for a null and for
    // an empty value.
    EXPECT_EQ(parts[2].value, QString());
}
