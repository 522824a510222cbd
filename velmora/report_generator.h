// The velmora report procedure.
#ifndef VELMORA_REPORT_GENERATOR_H_
#define VELMORA_REPORT_GENERATOR_H_

namespace velmora {

// Builds the report from launcher::DataSheet through launcher::ExcelApp.
void BuildReport();

}  // namespace velmora

#endif  // VELMORA_REPORT_GENERATOR_H_
