#pragma once
// Colours as the settings files, the scheme tables and the built-in tables keep them:
// a Windows colour value 0x00BBGGRR, red in the low byte. Header only, so that the
// platform library itself stays free of Qt Gui; its users link Qt Gui anyway.
#include <QColor>

namespace wincolour {

inline QColor toQColor(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

inline int fromQColor(const QColor &colour)
{
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

} // namespace wincolour
