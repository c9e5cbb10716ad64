#pragma once
// Byte helpers the protocol tests share: frames written as lists of numbers, and hex text.
#include <QByteArray>
#include <QString>
#include <initializer_list>

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

inline QString hex(const QByteArray &data)
{
    return QString::fromLatin1(data.toHex(' ')).toUpper();
}
