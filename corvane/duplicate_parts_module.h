// The corvane report procedure.
#ifndef CORVANE_DUPLICATE_PARTS_MODULE_H_
#define CORVANE_DUPLICATE_PARTS_MODULE_H_

namespace corvane {

// Builds the report from launcher::DataSheet through launcher::ExcelApp.
void BuildReport();

}  // namespace corvane

#endif  // CORVANE_DUPLICATE_PARTS_MODULE_H_
