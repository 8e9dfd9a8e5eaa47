#pragma once
#include <stdexcept>

// Raised by the readers of the binary catalog records when the bytes are not
// a whole record: a wrong first tag, a value cut short, a refused text length
// or a count that the bytes left cannot hold. The message is the one shown to
// the user.
class TFileFormatError : public std::runtime_error
{
public:
    TFileFormatError()
        : std::runtime_error("ERROR: File is not in the expected format. Read FAILED. Run Tabrix in debug mode to get "
                             "further information.")
    {
    }
};
