#pragma once
// File and folder names built from database texts (device type, heat-system number)
// must stay one name inside the folder they are meant for.
#include <QString>

namespace ws {

// The text as a single path component: path separators, control characters and NUL
// become '_', and a name that is empty or only dots ("", ".", "..") becomes "_".
// Anything else is kept as it is.
QString safePathComponent(const QString &text);

} // namespace ws
