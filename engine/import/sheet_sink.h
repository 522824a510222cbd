// The sink that makes the sheet's cells of the fields the record parser finds, on the
// calling thread: each field converted by the general format, texts interned in the
// workbook's pool, numbers given the style of their format. It also sets the cells of
// pieces parsed on workers, in file order.
#ifndef ENGINE_IMPORT_SHEET_SINK_H_
#define ENGINE_IMPORT_SHEET_SINK_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/import/chunk_sink.h"
#include "engine/import/general_format.h"
#include "model/styles.h"
#include "model/worksheet.h"

namespace engine {

class SheetSink {
 public:
  SheetSink(Worksheet& sheet, StyleTable& styles, NumberReading reading);

  void Set(int row, int col, std::string_view text);
  // The record of `row` starts on line `line` of the file, and the rows after it follow
  // on from there (told only where that changes).
  void RecordStartsOnLine(int row, int line) { sheet_.NoteRecordLine(row, line); }
  // Sets the cells of a piece parsed on a worker, its row 1 at sheet row `row_offset` + 1
  // and its line 1 at line `line_offset` + 1 of the file, with the same texts, formats
  // and order of first use as parsing it here would give. Its texts are in the pool
  // already (ChunkSink::InternMissing).
  void Merge(const ChunkSink& chunk, int row_offset, int line_offset);
  // Decodes the pool's texts from id `first` on that hold a byte above ASCII as
  // Windows-1252, keeping their ids (see Decoding::kDeferred).
  void DecodeAsWindows1252(uint32_t first);

 private:
  static constexpr uint16_t kNoStyle = 0xFFFF;
  uint32_t Intern(std::string_view text);
  uint16_t Style(GeneralFormat format);

  Worksheet& sheet_;
  StyleTable& styles_;
  NumberReading reading_;
  uint16_t style_of_[kGeneralFormatCount];
  // The pool ids of recently interned texts, by QuickHash: a text repeated down a column
  // (a warehouse, a category) is found here without hashing it byte by byte again.
  struct Recent {
    uint64_t hash = 0;
    uint32_t length = 0;
    uint32_t id = 0xFFFFFFFF;
  };
  static constexpr size_t kRecentSlots = 4096;
  std::vector<Recent> recent_ = std::vector<Recent>(kRecentSlots);
  // Merge's buffers, kept for the next piece: one column's payloads and styles.
  std::vector<uint64_t> bits_;
  std::vector<uint16_t> styles_of_run_;
};

}  // namespace engine

#endif  // ENGINE_IMPORT_SHEET_SINK_H_
