// Writes the whole package: the layout first, then every part in a fixed order.
#ifndef XLSX_PACKAGER_H_
#define XLSX_PACKAGER_H_

#include <string>

#include "model/workbook.h"
#include "xlsx/writer.h"

namespace xlsx {

bool WritePackage(const engine::Workbook& book, const WriteOptions& options, OutputSink& out,
                  std::string* error);

}  // namespace xlsx

#endif  // XLSX_PACKAGER_H_
