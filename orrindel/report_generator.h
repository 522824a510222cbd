// The orrindel report procedure.
#ifndef ORRINDEL_REPORT_GENERATOR_H_
#define ORRINDEL_REPORT_GENERATOR_H_

namespace orrindel {

// Builds the report from launcher::DataSheet through launcher::ExcelApp.
void BuildReport();

}  // namespace orrindel

#endif  // ORRINDEL_REPORT_GENERATOR_H_
