// Sheets of a workbook. A Worksheet stores cells column by column (kinds, payloads and
// format indices, each held as narrowly as the column allows; texts as pool ids), so a
// million imported rows cost no allocation per cell. Formatting of whole rows and column
// widths are kept apart from the cells, as the file format keeps them.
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
#include "model/packed_ints.h"
#include "model/pivot_definition.h"
#include "model/row_runs.h"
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

// The formats of a column's cells by row index: as runs while they change seldom (a pivot
// table's sheet formats all of a column's cells, most of them alike), else one per row,
// in 1 byte while every format index is below 256 (a report's workbook holds a few
// dozen) and in 2 once one is not. Rows past size() have no format.
class CellStyles {
 public:
  bool empty() const { return size() == 0; }
  size_t size() const { return per_row_ ? rows_.size() : runs_.size(); }
  uint16_t operator[](size_t i) const {
    if (!per_row_) return runs_.Get(i);
    return i < rows_.size() ? static_cast<uint16_t>(rows_[i]) : 0;
  }
  // Gives out[i - first] the format of each row i from `first` up to `last`.
  void CopyTo(size_t first, size_t last, Cell* out) const;
  // Row i takes `style`; the rows from size() up to i get none.
  void Set(size_t i, uint16_t style);
  // Appends the formats of n more rows.
  void Append(const uint16_t* styles, size_t n);
  // Appends n rows with no format.
  void AppendNone(size_t n);

 private:
  void Check();  // one per row once the runs grow many
  void Widen();

  bool per_row_ = false;
  RowRuns runs_;     // until per_row_
  PackedInts rows_;  // once per_row_
};

// The cells of one column, rows from 1 up to size().
//
// Kinds are held as runs while they change seldom, and then only the cells that are not
// empty hold a payload: a column of a pivot table's outer labels, empty on almost every
// row, costs a few runs and its labels. Once the kinds change often, every row holds its
// kind and a payload. Payloads take the fewest bytes that every one of the column's
// needs (PackedInts): pool ids, truth values and error codes as themselves, a number
// that is exactly an integer of up to 32 bits as that integer, any other number's 8
// bytes widening the whole column to 8 bytes and the numbers to their bits.
class Column {
 public:
  int size() const { return static_cast<int>(rows_); }
  Cell Get(int row) const;  // an empty cell past the end
  // The cells of rows `first_row` to `first_row` + n - 1 into out[0] to out[n - 1], as
  // Get gives them, read in one pass: for a reader of many rows.
  void GetRange(int first_row, size_t n, Cell* out) const;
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
    ForEachText(0, rows_, f);
  }
  // The same for the cells from index `first` (row first + 1) up to `last`, clamped to
  // the column.
  template <class F>
  void ForEachText(size_t first, size_t last, F&& f) const {
    last = last < rows_ ? last : rows_;
    if (first >= last) return;
    if (per_row_) {
      for (size_t i = first; i < last; ++i) {
        if (kinds_[i] == CellKind::kText) f(static_cast<uint32_t>(payload_[i]));
      }
      return;
    }
    for (size_t r = kind_runs_.Find(first); r < kind_runs_.runs() && kind_runs_.start(r) < last;
         ++r) {
      if (static_cast<CellKind>(kind_runs_.value(r)) != CellKind::kText) continue;
      const size_t s = kind_runs_.start(r), from = first > s ? first : s;
      const size_t to = last < kind_runs_.end(r) ? last : kind_runs_.end(r);
      for (size_t p = held_before_[r] + (from - s), q = p + (to - from); p < q; ++p) {
        f(static_cast<uint32_t>(payload_[p]));
      }
    }
  }

 private:
  CellKind KindAt(size_t i) const {
    return per_row_ ? kinds_[i] : static_cast<CellKind>(kind_runs_.value(kind_runs_.Find(i)));
  }
  // Appends rows of `kind` (payloads the caller pushes for a kind not empty).
  void AppendKind(CellKind kind, size_t n);
  void AppendCells(size_t n, const CellKind* kinds, const uint64_t* bits);
  void Widen(int width);
  void FoldBeside();  // the numbers beside that the width now holds go back
  // A payload as the cells read it, held at `at`.
  uint64_t Payload(CellKind kind, uint64_t held, size_t at) const;
  // The first number beside at payload index `at` or after.
  std::vector<std::pair<uint32_t, uint64_t>>::const_iterator BesideFrom(size_t at) const;
  uint64_t WideNumber(size_t at) const;
  bool RoomBeside(size_t more, size_t payloads) const;
  void EraseBeside(size_t at);
  void ToPerRow();             // every row its kind and payload
  size_t PayloadRoom() const;  // the payloads to make room for, by the rows reserved

  size_t rows_ = 0;
  size_t reserved_ = 0;  // rows Reserve asked room for
  bool per_row_ = false;
  RowRuns kind_runs_;                  // until per_row_
  std::vector<uint32_t> held_before_;  // payloads held before each kind run
  size_t held_ = 0;                    // payloads held, while the kinds are runs
  std::vector<CellKind> kinds_;        // once per_row_
  PackedInts payload_;                 // of the cells not empty, or once per_row_ of every row
  // Numbers too wide for payload_ while they are few, by payload index; their payload
  // is the width's smallest value.
  std::vector<std::pair<uint32_t, uint64_t>> wide_numbers_;
  CellStyles styles_;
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
