// What a benchmark's figures were measured on: the processor's model and the machine's load.
#pragma once

#include <string>

namespace bench {

// The processor's model name as the kernel reports it ("unknown" when it does not).
std::string ProcessorModel();
// The one-minute load average, or a negative number when it cannot be read.
double LoadAverage();
// "processor <model>, <n> hardware threads, load <l>" for a figure's line.
std::string MachineLine();

}  // namespace bench
