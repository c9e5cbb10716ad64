#pragma once
// A front whose line is a pseudo-terminal: the program opens slavePath() as its serial
// port. The front keeps the slave side open too: it keeps the line alive and shows the
// speed the program set. The bytes it hears go to takeBytes(); a half-received request
// is forgotten after a pause in the line, as a device resynchronises on one.
#include "simulators/front.h"

#include <QStringList>

namespace sim {

class PtyLineFront : public Front {
public:
    QString slavePath() const;
    QString where() const override;
    // The speed the line is set to now, as the slave side reports it (0 = unknown).
    int lineSpeed() const;
    // A symbolic link to the line's device, made at start and removed at stop. A link
    // already there is replaced, so a program that names the line by the link finds a
    // restarted simulator again. Set before start().
    void addLink(const QString &path);
    const QStringList &links() const { return links_; }

protected:
    bool openEndpoint(QString *error) override;
    void closeEndpoint() override;
    void serve() override;

    // Bytes as they arrive on the line (serve thread).
    virtual void takeBytes(const QByteArray &bytes) = 0;
    // Something half-received waits for more; after the pause it is forgotten.
    virtual bool hasPartial() const = 0;
    virtual void forgetPartial() = 0;

    // Writes all bytes to the program's side; false when nobody reads the line for a
    // second (the rest is dropped), on a write error or when the front stops.
    bool writeMaster(const QByteArray &bytes);

private:
    bool makeLinks(QString *error);
    void removeLinks();

    QStringList links_;
    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
};

} // namespace sim
