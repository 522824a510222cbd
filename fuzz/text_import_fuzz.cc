// Imports arbitrary bytes as delimited text. Byte 0 picks the separator (0-7 one of the
// usual ones, any other byte itself); byte 1 the qualifier (bits 0-1), whether
// separators merge (bit 2) and the first row imported (bits 3-5, 1 to 8). The rest is
// the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/import/text_import.h"
#include "fuzz/fuzz_check.h"
#include "model/cell.h"
#include "model/workbook.h"
#include "model/worksheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const char kSeparators[] = {'|', ',', '\t', ';', ' ', '"', '\'', ':'};
  static const char kQualifiers[] = {'"', '\'', '\0', '"'};
  engine::TextImportOptions options;
  // Values 0 to 7 index the table, so those control bytes can't be separators themselves. A byte
  // of 128 or more stands as it is, which lets a single byte out of a multi-byte UTF-8 character
  // act as the separator.
  options.separator = data[0] < 8 ? kSeparators[data[0]] : static_cast<char>(data[0]);
  // The double quote fills the fourth slot so that both bits together, 0 to 3, stay inside the
  // table.
  options.qualifier = kQualifiers[data[1] & 3];
  options.merge_separators = (data[1] & 4) != 0;
  // A second byte of 29 (binary 011101) gives the apostrophe as qualifier, merged separators and
  // first row 1 + 3 = 4.
  options.start_row = 1 + ((data[1] >> 3) & 7);
  std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

  engine::Workbook book("export.txt");
  engine::Worksheet& sheet = book.InsertWorksheet(0, "export");
  engine::ImportError error;
  if (!engine::ImportText(bytes, options, book, sheet, &error)) {
    FUZZ_CHECK(!error.message.empty(), "a refused import gives no reason");
    return 0;
  }
  FUZZ_CHECK(sheet.max_row() <= engine::kMaxRows, "more rows than a sheet holds");
  FUZZ_CHECK(sheet.max_col() <= engine::kMaxColumns, "more columns than a sheet holds");
  // Rows and columns count from 1, and each column is walked to its own size, which may differ
  // from its neighbour's.
  for (int col = 1; col <= sheet.max_col(); ++col) {
    const engine::Column* column = sheet.column(col);
    FUZZ_CHECK(column != nullptr, "a column inside max_col is missing");
    for (int row = 1; row <= column->size(); ++row) {
      engine::Cell cell = sheet.Get(row, col);
      if (cell.kind != engine::CellKind::kText) continue;
      std::string_view text = sheet.Text(cell);
      // Kept signed, because the check below takes a negative length as text that is not UTF-8.
      long length = fuzz::Utf8Length(text);
      std::string where = "row " + std::to_string(row) + " column " + std::to_string(col);
      FUZZ_CHECK(length >= 0, "the text of " + where + " is not UTF-8");
      FUZZ_CHECK(length <= engine::kMaxCellText, "the text of " + where + " is too long");
    }
  }
  return 0;
}
