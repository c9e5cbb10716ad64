#pragma once
// The workstation's version text as the about box shows it and the archive tables
// record it (a table written by another version is decoded anew).
#include <QString>

namespace ws {

QString ProgramVersionText();

} // namespace ws
