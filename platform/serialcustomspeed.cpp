// Kept apart from serialline.cpp: the kernel's termios2 header and the C library's
// <termios.h> cannot be included together.
#include "platform/serialline.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

// Puts a rate given as a plain number on the open port by reading its settings, changing only the
// speed and writing them back, so the raw 8N1 mode from open() stays.
bool SerialLine::setCustomSpeed(int baud)
{
    if (fd_ < 0 || baud <= 0) {
        error_ = QStringLiteral("SetCommState failed: port not open");
        return false;
    }
    struct termios2 t {};
    if (::ioctl(fd_, TCGETS2, &t) != 0) {
        error_ = QStringLiteral("SetCommState failed: no custom speed on this port");
        return false;
    }
    // Old speed bits left in either field would mix with BOTHER into another code.
    t.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = speed_t(baud);
    t.c_ospeed = speed_t(baud);
    struct termios2 check {};
    // A driver may accept the call yet set another rate, so the output speed is read back.
    if (::ioctl(fd_, TCSETS2, &t) != 0 || ::ioctl(fd_, TCGETS2, &check) != 0 || check.c_ospeed != speed_t(baud)) {
        error_ = QStringLiteral("SetCommState failed: the port does not take %1 Bd").arg(baud);
        return false;
    }
    speed_ = baud;
    return true;
}
