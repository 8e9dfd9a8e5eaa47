#pragma once
#include <QString>
#include <string>

// The fixed-width text table that a connection writes into its log: every
// value padded with blanks or cut to exactly its column's width in
// characters, written as UTF-8. Plain-ASCII values (the common case) take a
// copy loop without any conversion.
namespace texttable {

void AppendFitted(std::string &out, const char16_t *text, qsizetype length, int width);
void AppendFittedUtf8(std::string &out, const char *text, qsizetype length, int width);
void AppendFitted(std::string &out, const QString &text, int width);

} // namespace texttable
