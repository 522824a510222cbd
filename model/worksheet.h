// Sheets of a workbook. A Worksheet stores cells column by column (a kind byte, an
// 8-byte payload and a format index per cell, texts as pool ids), so a million imported
// rows cost no allocation per cell. Formatting of whole rows and column widths are kept
// apart from the cells, as the file format keeps them.
#ifndef MODEL_WORKSHEET_H_
#define MODEL_WORKSHEET_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/area.h"
#include "model/cell.h"
#include "model/chart.h"
#include "model/pivot_definition.h"
#include "model/string_pool.h"

namespace engine {

enum class SheetKind { kWorksheet, kChartSheet };

// What PivotSelect selected, while the selection stays as it left it: formats applied
// to the selection are then kept by the table as pivot formats too.
struct PivotSelection {
  std::weak_ptr<PivotTableDefinition> table;
  PivotArea area;
};

struct Selection {
  std::vector<Area> areas{Area{}};  // A1 by default
  int active_row = 1, active_col = 1;
  std::optional<PivotSelection> pivot;
};

class Sheet {
 public:
  Sheet(SheetKind kind, std::string name) : kind_(kind), name_(std::move(name)) {}
  virtual ~Sheet() = default;
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  SheetKind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  int zoom() const { return zoom_; }
  void set_zoom(int zoom) { zoom_ = zoom; }

 private:
  SheetKind kind_;
  std::string name_;
  int zoom_ = 100;
};

// The formats of a column's cells, one per row: 1 byte a cell while every format index
// is below 256 (a report's workbook holds a few dozen), 2 once one is not. A pivot
// table's sheet gives every cell of its columns a format.
class CellStyles {
 public:
  bool empty() const { return wide_ ? wide_styles_.empty() : narrow_.empty(); }
  size_t size() const { return wide_ ? wide_styles_.size() : narrow_.size(); }
  uint16_t operator[](size_t i) const { return wide_ ? wide_styles_[i] : narrow_[i]; }
  void Set(size_t i, uint16_t style) {
    if (!wide_ && style > 0xFF) Widen();
    if (wide_) {
      wide_styles_[i] = style;
    } else {
      narrow_[i] = static_cast<uint8_t>(style);
    }
  }
  void reserve(size_t n) { wide_ ? wide_styles_.reserve(n) : narrow_.reserve(n); }
  // Rows from size() up to n - 1 get no format.
  void resize(size_t n) { wide_ ? wide_styles_.resize(n, 0) : narrow_.resize(n, 0); }
  // Appends the formats of n more rows.
  void Append(const uint16_t* styles, size_t n);

 private:
  void Widen();

  bool wide_ = false;
  std::vector<uint8_t> narrow_;        // until wide_
  std::vector<uint16_t> wide_styles_;  // once wide_
};

// The cells of one column, rows from 1 up to size().
class Column {
 public:
  int size() const { return static_cast<int>(kinds_.size()); }
  Cell Get(int row) const;  // an empty cell past the end
  void Set(int row, const Cell& cell);
  void SetStyle(int row, uint16_t style);
  // Sets rows `first_row` to `first_row` + n - 1 at once, as Set would one by one: their
  // kinds, payloads (a number's bits, a text's pool id, a truth value, an error code) and
  // formats (`styles` nullptr: none). A row of kind kEmpty is left as it is.
  void SetRun(int first_row, size_t n, const CellKind* kinds, const uint64_t* bits,
              const uint16_t* styles);
  void Reserve(int rows);
  // Calls f(pool id) for each text cell, top to bottom.
  template <class F>
  void ForEachText(F&& f) const {
    ForEachText(0, kinds_.size(), f);
  }
  // The same for the cells from index `first` (row first + 1) up to `last`, clamped to
  // the column.
  template <class F>
  void ForEachText(size_t first, size_t last, F&& f) const {
    last = last < kinds_.size() ? last : kinds_.size();
    for (size_t i = first; i < last; ++i) {
      if (kinds_[i] == CellKind::kText) f(static_cast<uint32_t>(Payload(i)));
    }
  }

 private:
  uint64_t Payload(size_t i) const { return wide_ ? payload_[i] : narrow_[i]; }
  void Resize(size_t rows);  // the kinds and payloads (not the formats)
  void Widen();

  std::vector<CellKind> kinds_;
  // Payloads take 4 bytes a cell while the column holds no number (pool ids, truth values
  // and error codes fit), and 8 once it does: a column of texts costs 5 bytes a cell.
  bool wide_ = false;
  std::vector<uint32_t> narrow_;   // until wide_
  std::vector<uint64_t> payload_;  // once wide_
  CellStyles styles_;              // empty until some cell has a format
};

class Worksheet : public Sheet {
 public:
  Worksheet(std::string name, StringPool* strings)
      : Sheet(SheetKind::kWorksheet, std::move(name)), strings_(strings) {}
  ~Worksheet() override { NoteChange(); }

  // `f` runs once, before the cells or the whole-row formats next change (or the sheet
  // goes), and is then forgotten: a reader of them on another thread stops first. Empty
  // clears it.
  void set_before_change(std::function<void()> f) { before_change_ = std::move(f); }

  // Cells, 1-based. Setting a text interns it in the workbook's pool.
  Cell Get(int row, int col) const;
  void Set(int row, int col, const Cell& cell);
  void SetText(int row, int col, std::string_view text, uint16_t style = 0);
  void SetStyle(int row, int col, uint16_t style);
  // Column::SetRun in column `col`; n > 0 and the last of the run not empty.
  void SetRun(int col, int first_row, size_t n, const CellKind* kinds, const uint64_t* bits,
              const uint16_t* styles);
  std::string_view Text(const Cell& cell) const { return strings_->Get(cell.text); }
  StringPool& strings() const { return *strings_; }

  // The used extent: the highest row and column holding a cell.
  int max_row() const { return max_row_; }
  int max_col() const { return static_cast<int>(columns_.size()); }
  const Column* column(int col) const {
    return col >= 1 && col <= max_col() ? &columns_[col - 1] : nullptr;
  }
  void ReserveRows(int rows);

  // Column widths in characters, by column number (absent: the standard width).
  std::map<int, double>& column_widths() { return column_widths_; }
  const std::map<int, double>& column_widths() const { return column_widths_; }
  // Formats of whole rows (Rows("1:1").Font...), by row number.
  using RowStyles = std::map<int, uint16_t>;
  // The editable map counts as a change.
  RowStyles& row_styles() {
    NoteChange();
    return row_styles_;
  }
  const RowStyles& row_styles() const { return row_styles_; }

  Selection& selection() { return selection_; }
  const Selection& selection() const { return selection_; }

  // Pivot tables on this sheet, kept current by the pivot engine for the writer.
  std::vector<std::shared_ptr<PivotTableDefinition>>& pivot_tables() { return pivots_; }
  const std::vector<std::shared_ptr<PivotTableDefinition>>& pivot_tables() const { return pivots_; }

  // For an imported sheet, the line of the file that row `row`'s record starts on: the
  // row itself unless a quoted field held a line break or lines were skipped. The import
  // notes, in row order, each row from which the rows no longer follow the lines.
  void NoteRecordLine(int row, int line) { record_lines_.emplace_back(row, line); }
  int LineOfRow(int row) const;

 private:
  void NoteChange() {
    if (before_change_) std::exchange(before_change_, nullptr)();
  }

  StringPool* strings_;
  std::function<void()> before_change_;
  std::vector<Column> columns_;
  int max_row_ = 0;
  std::map<int, double> column_widths_;
  RowStyles row_styles_;
  Selection selection_;
  std::vector<std::shared_ptr<PivotTableDefinition>> pivots_;
  std::vector<std::pair<int, int>> record_lines_;  // (row, line), rows increasing
};

class ChartSheet : public Sheet {
 public:
  explicit ChartSheet(std::string name) : Sheet(SheetKind::kChartSheet, std::move(name)) {}
  ChartModel& chart() { return chart_; }
  const ChartModel& chart() const { return chart_; }

 private:
  ChartModel chart_;
};

}  // namespace engine

#endif  // MODEL_WORKSHEET_H_
