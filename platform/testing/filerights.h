#pragma once
// Root passes over permission bits (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), and tests
// often run as root. A test of what a program does with a file or folder it may not
// write gives those two capabilities up, so the bits count as for any other user.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace filerights {

constexpr int OverrideCapabilities[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};

// The calling thread's effective rights without the two capabilities, until destroyed
// (capabilities belong to a thread; the code under test runs on the test's thread).
class PermissionBitsApply {
public:
    PermissionBitsApply()
    {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        for (int cap : OverrideCapabilities)
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        changed_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~PermissionBitsApply()
    {
        if (changed_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    PermissionBitsApply(const PermissionBitsApply &) = delete;
    PermissionBitsApply &operator=(const PermissionBitsApply &) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool changed_ = false;
};

// For QProcess::setChildProcessModifier: the program then started has neither
// capability (a root process's rights after exec come from the bounding set). Without
// the right to change the set (not root) there is nothing to give up.
inline void giveUpOverrideInChild()
{
    for (int cap : OverrideCapabilities)
        ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
}

// True when giveUpOverrideInChild takes effect, or nothing needs giving up: root may
// change the bounding set only with CAP_SETPCAP.
inline bool canGiveUpInChild()
{
    if (::geteuid() != 0)
        return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    return ::syscall(SYS_capget, &header, data) == 0
        && (data[CAP_SETPCAP / 32].effective & (1u << (CAP_SETPCAP % 32))) != 0;
}

// True when, on this thread, a file of mode 0444 in `folder` cannot be opened for
// writing: the permission bits count here.
inline bool permissionBitsCount(const QString &folder)
{
    const QByteArray probe = (folder + QStringLiteral("/.rights-probe")).toLocal8Bit();
    const int created = ::open(probe.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0444);
    if (created < 0)
        return false;
    ::close(created);
    const int fd = ::open(probe.constData(), O_RDWR | O_CLOEXEC);
    const bool refused = fd < 0 && errno == EACCES;
    if (fd >= 0)
        ::close(fd);
    ::unlink(probe.constData());
    return refused;
}

// An existing file that this thread cannot read, while the object lives: mode 0 with the
// permission bits counting. Its folder stays writable, so a program could still replace
// the file. The mode goes back to 0600 at the end.
class UnreadableFile {
public:
    explicit UnreadableFile(const QString &path) : path_(QFile::encodeName(path))
    {
        ::chmod(path_.constData(), 0);
    }
    ~UnreadableFile() { ::chmod(path_.constData(), 0600); }
    UnreadableFile(const UnreadableFile &) = delete;
    UnreadableFile &operator=(const UnreadableFile &) = delete;

    // False where the bits do not count for this thread (the test is then skipped).
    bool unreadable() const
    {
        const int fd = ::open(path_.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        return fd < 0;
    }

private:
    PermissionBitsApply bits_;
    QByteArray path_;
};

} // namespace filerights
