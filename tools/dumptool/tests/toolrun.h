#pragma once
// dumptool run as a process, its exit code and both outputs.
#include "platform/testing/programrun.h"

using ToolRun = ProgramRun;

// `inChild` runs in the started process before dumptool's own code (to give up rights).
inline ToolRun runDumptool(const QStringList &args, const std::function<void()> &inChild = {})
{
    return runProgram(qEnvironmentVariable("VELTRANO_BIN_DIR") + QStringLiteral("/dumptool"), args, 60000,
                      QProcessEnvironment::systemEnvironment(), inChild);
}
