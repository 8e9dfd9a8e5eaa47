#pragma once
#include <QString>

// A file name made from any text (a data source's display name, which may be
// a path): "%", "/", "\", control characters and a leading "." are
// percent-encoded, so the name stays one file inside its folder; a name whose
// UTF-8 form with `extension` would pass 255 bytes is cut and ends with a hash
// of the whole text. Different texts give different names.
QString SafeFileName(const QString &text, const QString &extension);

// The path of that file in the folder "cache" of the data folder.
QString CacheFilePath(const QString &text, const QString &extension);
