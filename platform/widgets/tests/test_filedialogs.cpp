// The file dialogs' size texts, worked out by hand from the units (1 КБ = 1024 bytes).
#include "platform/widgets/filedialogs.h"

#include <gtest/gtest.h>

TEST(FileDialogSizes, RussianUnitsWithOneDecimal)
{
    struct Case {
        qint64 bytes;
        const char *text;
    };
    const Case cases[] = {
        {0, "0 байт"},
        {1023, "1023 байт"},
        {1024, "1,0 КБ"},
        {442880, "432,5 КБ"},                 // 432.5 × 1024
        {1048575, "1024,0 КБ"},               // a byte short of 1 МБ: 1023.999 rounds up
        {1048576, "1,0 МБ"},
        {1572864, "1,5 МБ"},
        {5368709120LL, "5,0 ГБ"},
        {5LL * 1024 * 1024 * 1024 * 1024, "5120,0 ГБ"},   // no unit above ГБ
    };
    for (const Case &c : cases)
        EXPECT_EQ(filedialogs::sizeText(c.bytes).toStdString(), c.text) << c.bytes;
}
