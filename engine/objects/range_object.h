// Range: one or more areas of a worksheet. Answers Value, Select, Rows, Columns, Count,
// Cells, Font, Interior, ColumnWidth, Address, Row, Column and PivotCell.
#ifndef ENGINE_OBJECTS_RANGE_OBJECT_H_
#define ENGINE_OBJECTS_RANGE_OBJECT_H_

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/objects/document.h"
#include "engine/objects/members.h"
#include "model/worksheet.h"

namespace engine {

class RangeObject : public automation::Object {
 public:
  // `view` says how Count counts: the cells, the rows or the columns of the first area.
  enum class View { kCells, kRows, kColumns };
  RangeObject(std::shared_ptr<Document> doc, Worksheet* sheet, std::vector<Area> areas,
              View view = View::kCells);

  std::string_view TypeName() const override { return "Range"; }
  Value Invoke(const Invocation& call) override;

  Worksheet& sheet() const { return *sheet_; }
  const std::vector<Area>& areas() const { return areas_; }
  const std::shared_ptr<Document>& document() const { return doc_; }

 private:
  Value GetValue(const Invocation& call);
  void SetValue(const Invocation& call);
  Value Select(const Invocation& call);
  Value Rows(const Invocation& call);
  Value Columns(const Invocation& call);
  Value Lines(const Invocation& call, View view);
  Value Count(const Invocation& call);
  Value Cells(const Invocation& call);
  Value Font(const Invocation& call);
  Value Interior(const Invocation& call);
  Value GetColumnWidth(const Invocation& call);
  void SetColumnWidth(const Invocation& call);
  Value Address(const Invocation& call);
  Value Row(const Invocation& call);
  Value Column(const Invocation& call);
  Value PivotCell(const Invocation& call);

  friend automation::ObjectPtr MakeSelectionRange(std::shared_ptr<Document> doc, Worksheet* sheet);

  std::shared_ptr<Document> doc_;
  Worksheet* sheet_;
  std::vector<Area> areas_;
  View view_;
  // Set on the selection that PivotSelect made: its Font and Interior also record
  // pivot formats.
  std::optional<PivotSelection> pivot_;
};

automation::ObjectPtr MakeRange(std::shared_ptr<Document> doc, Worksheet* sheet,
                                std::vector<Area> areas);
// The sheet's selection as a range, carrying what PivotSelect selected.
automation::ObjectPtr MakeSelectionRange(std::shared_ptr<Document> doc, Worksheet* sheet);
// The range behind an object reference, or nullptr when it is no range.
const RangeObject* AsRange(const automation::ObjectPtr& object);

// Resolves a reference argument of Range/Columns/Rows: an A1 text ("A:E", "1:1"), or
// a row or column number for Rows/Columns.
std::vector<Area> ParseRangeArgument(const Value& arg, RangeObject::View view);

// The cell's content as the Value member returns it.
Value CellValue(const Worksheet& sheet, const StyleTable& styles, int row, int col);

}  // namespace engine

#endif  // ENGINE_OBJECTS_RANGE_OBJECT_H_
