/*
 * Keeps the exchange log in two forms: a list of lines with a running length that bounds it, and a
 * file that is only appended to.
 */
#include "exchange/engine/logmemo.h"

#include "platform/codepage.h"

namespace exchange {

namespace {
constexpr int LineBreak = 2; // CR LF in the memo's text
}

bool LogMemo::append(const QString &line)
{
    lines_.append(line);
    length_ += line.size() + LineBreak;
    if (length_ <= Limit || lines_.isEmpty())
        return false;
    // With 15990 counted, a line of 20 makes 16012; dropping a first line of 50 takes off 52 and
    // leaves 15960.
    length_ -= lines_.first().size() + LineBreak;
    lines_.removeFirst();
    return true;
}

void LogMemo::clear()
{
    lines_.clear();
    length_ = 0;
}

QString LogMemo::text() const
{
    QString t;
    for (const QString &line : lines_)
        t += line + QStringLiteral("\r\n");
    return t;
}

bool TraceFile::open(const QString &path, const QDateTime &startedAt)
{
    close();
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    write(QStringLiteral("==== Запуск программы обмена %1 ====\n")
              .arg(startedAt.toString(QStringLiteral("dd.MM.yy hh:mm:ss"))));
    return true;
}

void TraceFile::write(const QString &text)
{
    if (!file_.isOpen())
        return;
    file_.write(codepage::toCp1251(text.left(MaxText)));
    // Flushed after each text, so that a program that dies does not take buffered lines with it.
    file_.flush();
}

void TraceFile::close()
{
    if (file_.isOpen())
        file_.close();
}

} // namespace exchange
