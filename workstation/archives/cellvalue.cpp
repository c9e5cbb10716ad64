#include "workstation/archives/cellvalue.h"

#include "platform/numformat.h"

#include <algorithm>

namespace archives {

namespace {

int decimalsShown(QStringView t)
{
    const int separator = int(std::max(t.lastIndexOf(QLatin1Char(',')), t.lastIndexOf(QLatin1Char('.'))));
    return separator < 0 ? 0 : int(t.size()) - separator - 1;
}

} // namespace

int ShownDecimals(QStringView number)
{
    return number.contains(QLatin1Char('E'), Qt::CaseInsensitive) ? -1 : decimalsShown(number);
}

CellValue ReadCellValue(const QString &text)
{
    CellValue v;
    if (text.isEmpty())
        return v;
    // Read in place: statements read the cells of thousands of rows.
    const int slash = int(text.indexOf(QLatin1Char('/')));
    const QStringView value = (slash < 0 ? QStringView(text) : QStringView(text).left(slash)).trimmed();
    if (value.startsWith(QLatin1String("----"))) {
        v.kind = CellValue::Kind::NoGrowth;
    } else if (value.isEmpty()) {
        v.kind = CellValue::Kind::Empty;
    } else if (numfmt::parseFloat(value, v.amount)) {
        v.kind = CellValue::Kind::Number;
    } else {
        v.kind = CellValue::Kind::Text;
        return v;
    }
    if (slash >= 0) {
        const QStringView reading = QStringView(text).mid(slash + 1).trimmed();
        // " ----/0,00" is the decoder's mark of a record without the reading.
        const bool noReadingMark = v.kind == CellValue::Kind::NoGrowth && reading == QLatin1String("0,00");
        if (!noReadingMark && numfmt::parseFloat(reading, v.reading)) {
            v.hasReading = true;
            v.readingDecimals = ShownDecimals(reading);
        }
    }
    return v;
}

} // namespace archives
