// A workbook: its sheets in tab order, the active sheet, the shared text pool and cell
// formats, and the counters that name new sheets ("Sheet1", "Chart1").
#ifndef MODEL_WORKBOOK_H_
#define MODEL_WORKBOOK_H_

#include <memory>
#include <string>
#include <vector>

#include "model/styles.h"
#include "model/worksheet.h"

namespace engine {

// The longest sheet name, in UTF-16 units.
inline constexpr size_t kMaxSheetName = 31;

class Workbook {
 public:
  explicit Workbook(std::string name) : name_(std::move(name)) {}
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  const std::string& name() const { return name_; }  // "export.txt"
  StringPool& strings() { return strings_; }
  const StringPool& strings() const { return strings_; }
  StyleTable& styles() { return styles_; }
  const StyleTable& styles() const { return styles_; }

  int sheet_count() const { return static_cast<int>(sheets_.size()); }
  Sheet& sheet(int index) { return *sheets_[index]; }  // 0-based tab order
  const Sheet& sheet(int index) const { return *sheets_[index]; }
  int IndexOf(const Sheet* sheet) const;
  // The sheet of that name, compared without regard to case; nullptr if none.
  Sheet* FindSheet(std::string_view name);
  const Sheet* FindSheet(std::string_view name) const;

  // New sheets are inserted at `position` (0-based).
  Worksheet& InsertWorksheet(int position, std::string name);
  ChartSheet& InsertChartSheet(int position, std::string name);
  // The next "SheetN" / "ChartN" not yet taken.
  std::string NextWorksheetName();
  std::string NextChartSheetName();

  int active_index() const { return active_; }
  Sheet& active_sheet() { return *sheets_[active_]; }
  void Activate(int index) { active_ = index; }

  // Why `name` cannot name a new sheet (its length counted in UTF-16 units, as the
  // application counts it; "History" is the application's own, for a shared workbook's
  // change history); empty when it can. `except` is the sheet
  // being renamed, which may keep its own name.
  std::string CheckSheetName(std::string_view name, const Sheet* except = nullptr) const;

 private:
  std::string name_;
  StringPool strings_;
  StyleTable styles_;
  std::vector<std::unique_ptr<Sheet>> sheets_;
  int active_ = 0;
  int sheet_counter_ = 0;
  int chart_counter_ = 0;
};

// `name` in double quotes for a message, each control character written as \uXXXX, so
// that a refused name keeps the message on one line.
std::string QuotedSheetName(std::string_view name);

}  // namespace engine

#endif  // MODEL_WORKBOOK_H_
