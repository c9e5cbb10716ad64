// The protocol header fields file of a meter (Config/Html/<type>№<number>.vlx) the HTML
// statement reads: any bytes as the file. What was read saves and reads back the same.
#include "fuzzsupport.h"
#include "workstation/reports/htmlfields.h"

namespace {

bool same(const reports::HtmlFields &a, const reports::HtmlFields &b)
{
    return a.consumer == b.consumer && a.abonent == b.abonent && a.phone == b.phone && a.address == b.address
        && a.responsible == b.responsible;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeInput(QStringLiteral("Unknown.vlx"), data, size);
    reports::HtmlFields fields;
    fuzz::require(reports::LoadHtmlConfig(path, fields));
    QMap<int, QString> header;
    reports::applyHtmlFields(fields, header);

    fuzz::require(reports::SaveHtmlConfig(path, fields));
    reports::HtmlFields again;
    fuzz::require(reports::LoadHtmlConfig(path, again));
    fuzz::require(same(fields, again));
    return 0;
}
