// The writers of the package's parts, one source file each (content_types.cc,
// relationships.cc, workbook.cc, styles.cc, worksheet.cc, chartsheet.cc, drawing.cc,
// chart.cc, pivot_cache.cc, pivot_table.cc), and the element writers the tests hold
// against exact XML. packager.cc calls them in order.
#ifndef XLSX_PARTS_H_
#define XLSX_PARTS_H_

#include <string>
#include <string_view>
#include <vector>

#include "model/workbook.h"
#include "xlsx/chunk_deflate.h"
#include "xlsx/layout.h"
#include "xlsx/text_ids.h"
#include "xlsx/xml_writer.h"

namespace xlsx {

inline constexpr char kMainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr char kRelNs[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr char kChartNs[] = "http://schemas.openxmlformats.org/drawingml/2006/chart";
inline constexpr char kDrawingNs[] = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr char kSpreadsheetDrawingNs[] =
    "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";

// ---- content_types.cc
std::string ContentTypesXml(const PackageLayout& layout);

// ---- relationships.cc
struct Relationship {
  std::string id;      // "rId1"
  std::string type;    // last word of the type URI: "worksheet", "styles", ...
  std::string target;  // relative to the source part's folder
};
std::string RelationshipsXml(const std::vector<Relationship>& rels);

// ---- workbook.cc
std::string WorkbookXml(const PackageLayout& layout);
std::vector<Relationship> WorkbookRels(const PackageLayout& layout);

// ---- styles.cc
// `dxfs` are the differential formats the pivot formats name by index.
std::string StylesXml(const engine::StyleTable& styles,
                      const std::vector<engine::DifferentialFormat>& dxfs = {});
// Writes the <dxf> element of a differential format.
void WriteDxf(XmlWriter& w, const engine::DifferentialFormat& dxf);
// Writes the <font> element.
void WriteFont(XmlWriter& w, const engine::Font& font);
// Writes the <fill> element.
void WriteFill(XmlWriter& w, const engine::Fill& fill);
// Writes the <xf> element of cellXfs.
void WriteCellXf(XmlWriter& w, const engine::CellFormat& format);

// ---- shared_strings.cc
// A worksheet whose texts are known already: the pool ids its cells hold, in id order,
// and how many of its cells are texts.
struct KnownTexts {
  const engine::Worksheet* sheet = nullptr;
  const TextIds* ids = nullptr;
  uint64_t texts = 0;
};
// The shared string table of a workbook: the texts of every worksheet's cells, each
// once, indexed in the order of their pool ids.
class SharedStrings {
 public:
  // The texts of the worksheets are gathered on up to `threads` threads; a sheet of the
  // book that is `known` is not read again.
  explicit SharedStrings(const engine::Workbook& book, int threads = 1,
                         const KnownTexts& known = {});
  // The table of one worksheet's texts alone, for a pool of `pool_size` texts; it reads
  // neither the pool nor any other sheet.
  SharedStrings(const engine::Worksheet& sheet, size_t pool_size);
  // The index of the text with pool id `id`; only for ids that some cell holds. When
  // cells hold every text of the pool, the index is the id.
  uint32_t Index(uint32_t id) const { return index_.empty() ? id : index_[id]; }
  // Pool ids by index.
  const TextIds& ids() const { return ids_; }
  // The pool ids by index, taken out of a table that is no longer used.
  TextIds TakeIds() && { return std::move(ids_); }
  // Text cells in the workbook.
  uint64_t count() const { return count_; }

 private:
  static constexpr uint32_t kUnused = 0xFFFFFFFFu;
  void Count(const std::vector<const engine::Worksheet*>& sheets, int threads);
  void Number();
  // By pool id; kUnused for texts no cell holds. None when every text is held.
  std::vector<uint32_t> index_;
  TextIds ids_;
  uint64_t count_ = 0;
};
// Writes the <si> element of one text.
void WriteSharedString(ByteBuffer& out, std::string_view text);
// Writes xl/sharedStrings.xml as a streamed, chunk-deflated entry of `zip`.
bool WriteSharedStringsEntry(const SharedStrings& strings, const engine::StringPool& pool,
                             const WriteContext& context);

// ---- worksheet.cc
// The stored width of a column of `chars` characters: trunc((n*7+5)/7*256)/256.
double ColumnWidthValue(double chars);
// "B4" written at `dst` (room for 12 bytes); returns the end.
char* WriteCellReference(char* dst, int row, int col);
// The sqref of a selection: areas separated by blanks, "A:G" for whole columns.
std::string SqrefText(const engine::Selection& selection);
// Writes the <c> element of one cell (nothing for an empty cell without format); a
// text names its index in `strings`. `ref` is the cell's reference text ("B4").
void WriteCell(ByteBuffer& out, std::string_view ref, const engine::Cell& cell,
               const SharedStrings& strings);
// The worksheet part in chunks of a fixed number of rows, so its bytes do not depend on
// who writes it: chunk 0 begins with the head (dimension, view and selection, column
// widths), the last ends with the tail. Chunks may be written on several threads at once.
class WorksheetChunks {
 public:
  WorksheetChunks(const engine::Worksheet& sheet, bool active, const SharedStrings& strings);
  int count() const { return count_; }
  // The chunks of `sheet`'s part.
  static int CountOf(const engine::Worksheet& sheet);
  void Generate(int k, ChunkStream& out) const;
  // At least the part's size: every cell of every row written, each at its largest.
  uint64_t SizeBound() const;
  // The deflate level of `sheet`'s part: compact for a sheet that holds a pivot table.
  static int LevelOf(const engine::Worksheet& sheet);
  int level() const { return LevelOf(sheet_); }
  ChunkGenerator generator() const {
    return [this](int k, ChunkStream& out) { Generate(k, out); };
  }

 private:
  // Row `row`, its cell of column c at cells[c * stride].
  void WriteRow(ChunkStream& stream, int row, const engine::Cell* cells, size_t stride) const;

  const engine::Worksheet& sheet_;
  bool active_;
  const SharedStrings& strings_;
  int last_row_ = 0;
  int count_ = 1;
  std::vector<const engine::Column*> columns_;
  std::vector<std::string> names_;  // column letters
};
// Writes the worksheet part as a streamed, chunk-deflated entry of `zip`.
bool WriteWorksheetEntry(const engine::Worksheet& sheet, bool active, const std::string& name,
                         const SharedStrings& strings, const WriteContext& context);
std::vector<Relationship> WorksheetRels(const PackageLayout& layout, const SheetEntry& entry);

// ---- chartsheet.cc
std::string ChartsheetXml(const engine::ChartSheet& sheet, bool active);

// ---- drawing.cc
std::string DrawingXml();

// ---- chart.cc
// The chart part of `chart`; cached values are read from the book's cells.
std::string ChartXml(const engine::Workbook& book, const engine::ChartModel& chart);

// ---- pivot_cache.cc
std::string PivotCacheXml(const engine::PivotTableDefinition& table);
// Writes the same part as a streamed, chunk-deflated entry of `zip`: the shared items in
// chunks of a fixed number.
bool WritePivotCacheEntry(const engine::PivotTableDefinition& table, const std::string& name,
                          const WriteContext& context);
// A date serial as a cache writes dates: "2005-01-02T00:00:00", to the second.
std::string DateTimeText(double serial);

// ---- pivot_table.cc
// The table's pivot formats name the differential formats from `first_dxf` on.
std::string PivotTableXml(const engine::PivotTableDefinition& table, int cache_id,
                          int first_dxf = 0);
// Writes the same part as a streamed, chunk-deflated entry of `zip`.
bool WritePivotTableEntry(const engine::PivotTableDefinition& table, int cache_id, int first_dxf,
                          const std::string& name, const WriteContext& context);

}  // namespace xlsx

#endif  // XLSX_PARTS_H_
