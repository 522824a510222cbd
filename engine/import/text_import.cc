#include "engine/import/text_import.h"

namespace engine {

bool ImportText(std::string_view bytes, const TextImportOptions& options, Workbook& book,
                Worksheet& sheet, ImportError* error) {
  error->message = "text import is not built yet";
  return false;
}

bool ImportTextFile(const std::string& path, const TextImportOptions& options, Workbook& book,
                    Worksheet& sheet, ImportError* error) {
  error->message = "text import is not built yet";
  return false;
}

std::string SheetNameForFile(const std::string& path) { return "Sheet"; }

}  // namespace engine
