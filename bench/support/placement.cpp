/*
 * Chooses processors from the calling thread's affinity mask and binds threads to them.
 * processorsFor has to run before bindThisThread: binding narrows the mask that allowedCpu
 * searches, leaving it a single processor to find.
 */
#include "bench/support/placement.h"

#include <cstdio>
#include <cstring>
#include <sched.h>

namespace bench {

Placement placementOf(const char *text)
{
    if (text && std::strcmp(text, "any") == 0)
        return Placement::Any;
    if (text && std::strcmp(text, "split") == 0)
        return Placement::Split;
    return Placement::Same;
}

int allowedCpu(int n)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return -1;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
        // The count drops only on allowed processors, since && skips n-- for the others. With 0 to
        // 7 allowed and n = 1, processor 7 lowers n to 0 and 6 is returned.
        if (CPU_ISSET(cpu, &set) && n-- == 0)
            return cpu;
    }
    return -1;
}

void bindThisThread(int cpu)
{
    if (cpu < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}

Processors processorsFor(Placement placement)
{
    Processors p;
    p.measuring = placement == Placement::Any ? -1 : allowedCpu(0);
    p.simulators = placement == Placement::Split ? allowedCpu(1) : p.measuring;
    return p;
}

const char *placementText(Placement placement, const Processors &cpus)
{
    static char text[96];
    if (placement == Placement::Any)
        std::snprintf(text, sizeof text, "anywhere");
    else if (placement == Placement::Same)
        std::snprintf(text, sizeof text, "all on processor %d", cpus.measuring);
    else
        std::snprintf(text, sizeof text, "measuring on processor %d, simulators on %d", cpus.measuring,
                      cpus.simulators);
    return text;
}

} // namespace bench
