#include "platform/singleinstance.h"

#include "platform/messagebus.h"

#include <QCryptographicHash>
#include <QLockFile>
#include <QLoggingCategory>

#include <cerrno>
#include <csignal>

Q_LOGGING_CATEGORY(lcSingleInstance, "veltrano.singleinstance")

namespace {

// Mutex names are plain words today; anything else still gives a safe, distinct file name.
QString lockFileName(const QString &name)
{
    QString safe;
    for (QChar ch : name.left(48)) {
        const bool plain = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z')
                           || (ch >= u'0' && ch <= u'9') || ch == u'_' || ch == u'-';
        safe += plain ? ch : QChar(u'_');
    }
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("mutex-%1-%2.lock").arg(safe, QString::fromLatin1(hash.left(4).toHex()));
}

} // namespace

SingleInstance::SingleInstance(const QString &name) : name_(name) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire()
{
    if (lock_ && lock_->isLocked())
        return true;
    error_.clear();
    QString why;
    const QString dir = winmsg::busDirectory(&why);
    if (dir.isEmpty()) {
        error_ = QStringLiteral("the message bus folder cannot be used: ") + why;
        qCWarning(lcSingleInstance).noquote() << name_ << ":" << error_;
        return false;
    }
    lock_ = std::make_unique<QLockFile>(dir + QLatin1Char('/') + lockFileName(name_));
    // Never stale by age: only a lock whose process has ended is taken over.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0))
        return true;
    if (lock_->error() != QLockFile::LockFailedError) {
        error_ = QStringLiteral("cannot write the lock file of %1").arg(name_);
        qCWarning(lcSingleInstance).noquote() << error_;
    }
    lock_.reset();
    return false;
}

bool SingleInstance::isHeld(const QString &name)
{
    const QString dir = winmsg::busDirectory();
    if (dir.isEmpty())
        return false;
    QLockFile lock(dir + QLatin1Char('/') + lockFileName(name));
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0)
        return false;
    // A lock left by an ended process is no holder (acquire() takes it over).
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

QString SingleInstance::errorString() const
{
    return error_;
}
