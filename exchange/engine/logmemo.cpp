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

bool TraceFile::create(const QString &path)
{
    close();
    file_.setFileName(path);
    return file_.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void TraceFile::write(const QString &text)
{
    if (!file_.isOpen())
        return;
    file_.write(codepage::toCp1251(text.left(MaxText)));
    file_.flush();
}

void TraceFile::close()
{
    if (file_.isOpen())
        file_.close();
}

} // namespace exchange
