#include "xlsx/writer.h"

namespace xlsx {

bool WriteWorkbook(const engine::Workbook& book, const WriteOptions& options, OutputSink& out,
                   std::string* error) {
  *error = "the workbook writer is not built yet";
  return false;
}

}  // namespace xlsx
