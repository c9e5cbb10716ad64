// Telling whether another program still runs by its process id: a process that was
// killed counts as ended even before its parent has reaped it.
#include "platform/processalive.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

TEST(ProcessIdentity, ThisProcessRunsAndUnknownIdsDoNot)
{
    const ProcessIdentity self = ProcessIdentity::of(QCoreApplication::applicationPid());
    EXPECT_TRUE(self.isValid());
    EXPECT_TRUE(self.isAlive());
    EXPECT_FALSE(ProcessIdentity::of(0).isValid());
    EXPECT_FALSE(ProcessIdentity::of(-5).isAlive());
    EXPECT_FALSE(ProcessIdentity().isAlive());
}

TEST(ProcessIdentity, AKilledChildHasEndedBeforeAndAfterItIsReaped)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        pause();
        _exit(0);
    }
    const ProcessIdentity id = ProcessIdentity::of(child);
    ASSERT_TRUE(id.isAlive());
    ASSERT_EQ(kill(child, SIGKILL), 0);
    // Waits for its end but leaves it unreaped: a zombie.
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(id.isAlive());
    EXPECT_FALSE(ProcessIdentity::of(child).isValid());
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_FALSE(id.isAlive());
}
