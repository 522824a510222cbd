// xl/worksheets/sheetN.xml: dimension, view and selection, column widths, the cells
// with whole-row formats, page margins. The cells are written in chunks of rows that
// workers generate and deflate in parallel (chunk_deflate.h); a cell costs no heap
// allocation.
#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <vector>

#include "xlsx/parts.h"

namespace xlsx {

namespace {

// Rows per chunk of the sheet part: fixed, so the bytes do not depend on the threads.
constexpr int kRowsPerChunk = 4096;
// Cells a chunk reads from the sheet at a time: rows of every column, 256 KB.
constexpr size_t kCellsPerBatch = 16384;

// The longest cell reference: three column letters and a row of seven digits.
constexpr size_t kMaxCellRefChars = 3 + 7;
// Room for the start of a <row>: <row r="N" s="N" customFormat="1">.
constexpr size_t kRowStartRoom = 80;
static_assert(kRowStartRoom >= sizeof("<row r=\"\" s=\"\" customFormat=\"1\">") + 2 * kMaxIntChars);
// Room for one <c> element: the longest is a styled number.
constexpr size_t kCellRoom = 96;
static_assert(kCellRoom >= sizeof("<c r=\"\" s=\"\"><v></v></c>") + kMaxCellRefChars +
                               kMaxIntChars + kMaxNumberChars);

char* PutInt(char* dst, long long v) { return std::to_chars(dst, dst + 20, v).ptr; }

// Writes column letters of a 1-based column.
char* PutColumn(char* dst, int col) {
  char letters[4];
  int n = 0;
  while (col > 0 && n < 4) {
    letters[n++] = static_cast<char>('A' + (col - 1) % 26);
    col = (col - 1) / 26;
  }
  while (n > 0) *dst++ = letters[--n];
  return dst;
}

// The explicit reference of an area, never shortened to whole columns or rows.
std::string CellRef(int row, int col) {
  char buf[32];
  return std::string(buf, WriteCellReference(buf, row, col));
}

// Writes the <dimension> element: the used extent from A1.
void WriteDimension(XmlWriter& w, const engine::Worksheet& sheet) {
  std::string ref = "A1";
  if (sheet.max_row() >= 1 && sheet.max_col() >= 1 &&
      (sheet.max_row() > 1 || sheet.max_col() > 1)) {
    ref += ":" + CellRef(sheet.max_row(), sheet.max_col());
  }
  w.Empty("dimension", {{"ref", ref}});
}

// Writes the <sheetViews> element with the zoom, the selected tab and the selection.
void WriteSheetViews(XmlWriter& w, const engine::Worksheet& sheet, bool active) {
  const engine::Selection& sel = sheet.selection();
  w.Start("sheetViews");
  w.Open("sheetView");
  if (active) w.Attribute("tabSelected", 1);
  w.Attribute("zoomScale", sheet.zoom());
  w.Attribute("workbookViewId", 0);
  w.Close(false);
  w.Empty("selection",
          {{"activeCell", CellRef(sel.active_row, sel.active_col)}, {"sqref", SqrefText(sel)}});
  w.End("sheetView");
  w.End("sheetViews");
}

// Writes the <sheetFormatPr> element: the row height of Arial 10.
void WriteSheetFormatPr(XmlWriter& w) { w.Empty("sheetFormatPr", {{"defaultRowHeight", "12.75"}}); }

// Writes the <cols> element; neighbouring columns of one width share a run.
void WriteCols(XmlWriter& w, const engine::Worksheet& sheet) {
  const auto& widths = sheet.column_widths();
  if (widths.empty()) return;
  w.Start("cols");
  for (auto it = widths.begin(); it != widths.end();) {
    int first = it->first, last = it->first;
    double chars = it->second;
    ++it;
    while (it != widths.end() && it->first == last + 1 && it->second == chars) {
      last = it->first;
      ++it;
    }
    if (chars <= 0) {
      w.Empty("col",
              {{"min", first}, {"max", last}, {"width", 0}, {"hidden", 1}, {"customWidth", 1}});
    } else {
      w.Empty(
          "col",
          {{"min", first}, {"max", last}, {"width", ColumnWidthValue(chars)}, {"customWidth", 1}});
    }
  }
  w.End("cols");
}

// Writes the <pageMargins> element.
void WritePageMargins(XmlWriter& w) {
  w.Empty("pageMargins", {{"left", "0.75"},
                          {"right", "0.75"},
                          {"top", "1"},
                          {"bottom", "1"},
                          {"header", "0.5"},
                          {"footer", "0.5"}});
}

// Writes the start of the part, up to <sheetData>.
void WriteHead(XmlWriter& w, const engine::Worksheet& sheet, bool active) {
  w.Declaration();
  w.Start("worksheet", {{"xmlns", kMainNs}, {"xmlns:r", kRelNs}});
  WriteDimension(w, sheet);
  WriteSheetViews(w, sheet, active);
  WriteSheetFormatPr(w);
  WriteCols(w, sheet);
  w.Start("sheetData");
}

// Writes the end of the part, from </sheetData>.
void WriteTail(XmlWriter& w) {
  w.End("sheetData");
  WritePageMargins(w);
  w.End("worksheet");
}

}  // namespace

double ColumnWidthValue(double chars) { return std::trunc((chars * 7 + 5) / 7 * 256) / 256; }

char* WriteCellReference(char* dst, int row, int col) {
  dst = PutColumn(dst, col);
  return PutInt(dst, row);
}

std::string SqrefText(const engine::Selection& selection) {
  std::string text;
  for (const engine::Area& a : selection.areas) {
    if (!text.empty()) text += ' ';
    text += engine::AreaName(a);
  }
  return text.empty() ? CellRef(selection.active_row, selection.active_col) : text;
}

void WriteCell(ByteBuffer& out, std::string_view ref, const engine::Cell& cell,
               const SharedStrings& strings) {
  assert(ref.size() <= kMaxCellRefChars);
  SpanWriter w(out.Reserve(kCellRoom), kCellRoom);
  w.Raw("<c r=\"").Raw(ref).Char('"');
  if (cell.style != 0) w.Raw(" s=\"").Int(cell.style).Char('"');
  switch (cell.kind) {
    case engine::CellKind::kEmpty:
      w.Raw("/>");
      break;
    case engine::CellKind::kNumber:
      if (std::isfinite(cell.number)) {
        w.Raw("><v>").Number(cell.number).Raw("</v></c>");
      } else {  // a double a cell cannot hold shows as #NUM!
        w.Raw(" t=\"e\"><v>#NUM!</v></c>");
      }
      break;
    case engine::CellKind::kText:
      w.Raw(" t=\"s\"><v>").Int(strings.Index(cell.text)).Raw("</v></c>");
      break;
    case engine::CellKind::kBool:
      w.Raw(cell.boolean ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>");
      break;
    case engine::CellKind::kError:
      w.Raw(" t=\"e\"><v>").Raw(engine::ErrorText(cell.error)).Raw("</v></c>");
      break;
  }
  out.Commit(w.end());
}

namespace {

// The last row the part writes: of a cell or of a whole-row format.
int LastRow(const engine::Worksheet& sheet) {
  int last = sheet.max_row();
  if (!sheet.row_styles().empty()) last = std::max(last, sheet.row_styles().rbegin()->first);
  return last;
}

}  // namespace

int WorksheetChunks::CountOf(const engine::Worksheet& sheet) {
  return std::max(1, (LastRow(sheet) + kRowsPerChunk - 1) / kRowsPerChunk);
}

WorksheetChunks::WorksheetChunks(const engine::Worksheet& sheet, bool active,
                                 const SharedStrings& strings)
    : sheet_(sheet), active_(active), strings_(strings), last_row_(LastRow(sheet)) {
  count_ = CountOf(sheet);
  for (int c = 1; c <= sheet.max_col(); ++c) {
    columns_.push_back(sheet.column(c));
    char buf[8];
    names_.emplace_back(buf, PutColumn(buf, c));
  }
}

int WorksheetChunks::LevelOf(const engine::Worksheet& sheet) {
  return sheet.pivot_tables().empty() ? RawDeflate::kFastLevel : RawDeflate::kCompactLevel;
}

uint64_t WorksheetChunks::SizeBound() const {
  XmlWriter head, tail;
  WriteHead(head, sheet_, active_);
  WriteTail(tail);
  const uint64_t rows = static_cast<uint64_t>(last_row_);
  return head.str().size() + tail.str().size() + rows * (kRowStartRoom + sizeof("</row>")) +
         rows * columns_.size() * kCellRoom;
}

void WorksheetChunks::Generate(int k, ChunkStream& stream) const {
  if (k == 0) {
    XmlWriter head;
    WriteHead(head, sheet_, active_);
    stream.xml().Append(head.str());
  }
  int first = k * kRowsPerChunk + 1;
  int last = std::min(last_row_, (k + 1) * kRowsPerChunk);
  // The cells are read a batch of rows at a time, column by column.
  const size_t columns = columns_.size();
  const int batch =
      static_cast<int>(std::max<size_t>(1, kCellsPerBatch / std::max<size_t>(1, columns)));
  std::vector<engine::Cell> cells;
  for (int from = first; from <= last; from += batch) {
    const int to = std::min(last, from + batch - 1);
    const size_t rows = static_cast<size_t>(to - from + 1);
    cells.resize(columns * rows);
    for (size_t c = 0; c < columns; ++c) columns_[c]->GetRange(from, rows, &cells[c * rows]);
    for (int row = from; row <= to; ++row) {
      WriteRow(stream, row, cells.data() + (row - from), rows);
    }
  }
  if (k == count_ - 1) {
    XmlWriter tail;
    WriteTail(tail);
    stream.xml().Append(tail.str());
  }
}

// Writes one <row> element, or nothing for a row with no cell and no format. Every row
// and cell carries its reference: the schema lets a reader infer them, but real readers
// misplace or reject cells without one.
void WorksheetChunks::WriteRow(ChunkStream& stream, int row, const engine::Cell* cells,
                               size_t stride) const {
  ByteBuffer& out = stream.xml();
  char number[24];
  char* number_end = PutInt(number, row);
  std::string_view row_text(number, static_cast<size_t>(number_end - number));
  bool open = false;
  auto open_row = [&](const engine::Worksheet::RowStyles::const_iterator* style) {
    SpanWriter w(out.Reserve(kRowStartRoom), kRowStartRoom);
    w.Raw("<row r=\"").Raw(row_text).Char('"');
    if (style) w.Raw(" s=\"").Int((*style)->second).Raw("\" customFormat=\"1\"");
    w.Char('>');
    out.Commit(w.end());
    open = true;
  };
  auto row_style = sheet_.row_styles().find(row);
  if (row_style != sheet_.row_styles().end()) open_row(&row_style);
  char ref[kMaxCellRefChars];
  for (size_t c = 0; c < columns_.size(); ++c) {
    const engine::Cell& cell = cells[c * stride];
    if (cell.kind == engine::CellKind::kEmpty && cell.style == 0) continue;
    if (!open) open_row(nullptr);
    SpanWriter r(ref, sizeof ref);
    r.Raw(names_[c]).Raw(row_text);
    WriteCell(out, std::string_view(ref, static_cast<size_t>(r.end() - ref)), cell, strings_);
  }
  if (open) out.Append("</row>");
  stream.Checkpoint();
}

bool WriteWorksheetEntry(const engine::Worksheet& sheet, bool active, const std::string& name,
                         const SharedStrings& strings, const WriteContext& context) {
  WorksheetChunks chunks(sheet, active, strings);
  return WriteChunkedEntry(context, name, chunks.count(), chunks.generator(), chunks.SizeBound(),
                           chunks.level());
}

std::vector<Relationship> WorksheetRels(const PackageLayout& layout, const SheetEntry& entry) {
  std::vector<Relationship> rels;
  for (int index : entry.pivots) {
    const PivotEntry& p = layout.pivots[static_cast<size_t>(index)];
    rels.push_back({"rId" + std::to_string(rels.size() + 1), "pivotTable",
                    "../pivotTables/pivotTable" + std::to_string(p.number) + ".xml"});
  }
  return rels;
}

}  // namespace xlsx
