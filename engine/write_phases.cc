/*
 * Hands the writer's measured times to the phase timings under fixed labels, the two sheet-ahead
 * ones only when that job took time.
 */
#include "engine/write_phases.h"

#include "engine/progress.h"

namespace engine {

void AddWritePhases(const xlsx::WriteTimes& times) {
  AddPhaseTime("data sheets", times.sheets);
  AddPhaseTime("deflate cpu", times.deflate);
  if (times.ahead > 0) {
    AddPhaseTime("sheet ahead", times.ahead);
    AddPhaseTime("sheet wait", times.waited);
  }
}

}  // namespace engine
