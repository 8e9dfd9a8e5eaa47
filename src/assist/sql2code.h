#pragma once
#include <QString>
#include <QStringList>

// The languages the SQL-to-code generator writes, in the order the wizard
// lists them.
enum class TCodeLanguage { VisualBasic = 0, CSharp = 1, Java = 2 };

// Program source that builds `sql` in a string variable named `variable`:
// Visual Basic string concatenation, a C# StringBuilder or a Java
// StringBuffer, one SQL line per source line after a declaration and an
// empty line. Each occurrence of `paramPrefix` followed by parameter-name
// characters becomes a variable of that name in the code; a prefix without a
// name stays in the text. Characters the language's string literals escape
// (double quotes; in C# and Java also backslashes) are escaped.
QStringList BuildSqlCode(const QString &sql, const QString &paramPrefix, TCodeLanguage language,
                         const QString &variable);
