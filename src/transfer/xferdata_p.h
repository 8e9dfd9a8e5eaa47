// The limits the parts of the data transfer (xferdata*.cpp) share, and the
// quoting of names in its messages.
#pragma once

#include <QString>

#include <sql.h>

#include <cstddef>

namespace {

// Bound buffers never grow past this; a longer value is read again whole.
constexpr SQLLEN kMaxBoundBytes = 16384;

// A multi-row INSERT holds at most this many parameters, and the stored
// rows of one batch and of one open transaction at most these many bytes.
constexpr int kMaxBatchParams = 32000;
constexpr size_t kMaxBatchBytes = size_t(4) << 20;
constexpr size_t kMaxOpenBytes = size_t(16) << 20;

// The blocks of rows read ahead take at most this many bytes together.
constexpr size_t kMaxAheadBytes = size_t(8) << 20;

// The buffer of a floating-point value fetched as text.
constexpr SQLLEN kNumberTextBytes = 64;

inline QString Quoted(const QString &text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

} // namespace
