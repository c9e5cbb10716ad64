#pragma once
// A message the exchange program posted to the workstation, as tests record it.
#include <QList>
#include <QtGlobal>

#include <ostream>

namespace testsupport {

struct Posted {
    quint32 msg;
    qint64 w, l;
    bool operator==(const Posted &o) const { return msg == o.msg && w == o.w && l == o.l; }
};

inline std::ostream &operator<<(std::ostream &os, const Posted &p)
{
    return os << "(" << p.msg << ", " << p.w << ", " << p.l << ")";
}

// The posted messages of one kind, in their order.
QList<Posted> postedOf(const QList<Posted> &posted, quint32 msg);

} // namespace testsupport
