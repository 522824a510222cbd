// The tessival report procedure.
#ifndef TESSIVAL_M_TESSIVAL_H_
#define TESSIVAL_M_TESSIVAL_H_

namespace tessival {

// Builds the report from launcher::DataSheet through launcher::ExcelApp.
void BuildReport();

}  // namespace tessival

#endif  // TESSIVAL_M_TESSIVAL_H_
