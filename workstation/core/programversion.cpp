/*
 * Joins the VELTRANO_VERSION literal and the letter "g" into one text.
 */
#include "workstation/core/programversion.h"

namespace ws {

QString ProgramVersionText()
{
    return QStringLiteral(VELTRANO_VERSION) + QLatin1Char('g');
}

} // namespace ws
