// The writer's share of the phase timings (REPORT_TIMINGS), the same on every platform.
#ifndef ENGINE_WRITE_PHASES_H_
#define ENGINE_WRITE_PHASES_H_

#include "xlsx/writer.h"

namespace engine {

// Adds the worksheet parts' wall time and the deflate workers' time; and, when a sheet
// was deflated ahead of the write, that job's time and how long the writer waited for it.
void AddWritePhases(const xlsx::WriteTimes& times);

}  // namespace engine

#endif  // ENGINE_WRITE_PHASES_H_
