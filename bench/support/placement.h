#pragma once
// Where a benchmark's threads run. Each exchange on loopback wakes a simulator thread and
// then the measuring thread again; when those wake-ups cross processors, their cost
// depends on how deeply the other processor slept (in a virtual machine, a halt and an
// exit to the host), which changes from run to run and between two series measured on
// different threads. On one processor every series pays only its own work and the
// switches, so the program and its raw floor are measured alike.
namespace bench {

enum class Placement { Any, Same, Split };

// "any", "split"; anything else (or null) is "same".
Placement placementOf(const char *text);

// The n-th processor from the last this process may run on, or -1. The first ones
// tend to take more of the machine's interrupts.
int allowedCpu(int n);

// Binds the calling thread (and the threads it starts afterwards) to one processor;
// cpu < 0 leaves it where it is.
void bindThisThread(int cpu);

// The processors for the measuring side and for the simulators under `placement`
// (-1: anywhere).
struct Processors {
    int measuring = -1;
    int simulators = -1;
};
Processors processorsFor(Placement placement);

// "all on processor 7", "measuring on processor 7, simulators on 6", "anywhere".
const char *placementText(Placement placement, const Processors &cpus);

} // namespace bench
