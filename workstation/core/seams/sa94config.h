#pragma once
// The SA-94 configuration that the archive decoder fills while it decodes an SA-94
// dump. The workstation keeps one instance for the whole run; the decoder owns what
// the fields mean.
#include <QString>
#include <array>

struct mvSA94Cfg {
    QString text1;
    QString text2;
    std::array<int, 3> channels1{};
    std::array<int, 3> channels2{};
};
