#pragma once
#include <QString>

#include <stdexcept>

// The error that ends a test-data run from inside a value source (an empty
// parent table, an input file without a line): a message and a code.
class TMorvaException : public std::runtime_error
{
public:
    TMorvaException(int code, const QString &message)
        : std::runtime_error(message.toStdString()), m_code(code), m_message(message)
    {
    }
    int Code() const { return m_code; }
    QString Message() const { return m_message; }

private:
    int m_code = 0;
    QString m_message;
};
