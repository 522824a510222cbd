// The application's enumeration numbers, as the report procedures pass them and as its
// members return them. Only the members use them: each turns an argument into the
// model's own value, and a value back into the number a getter returns.
#ifndef ENGINE_OBJECTS_APPLICATION_CONSTANTS_H_
#define ENGINE_OBJECTS_APPLICATION_CONSTANTS_H_

namespace engine::xl {

// Shared by several enumerations.
inline constexpr int kNone = -4142;       // xlNone, xlUnderlineStyleNone, xlPatternNone
inline constexpr int kAutomatic = -4105;  // xlColorIndexAutomatic, xlPatternAutomatic

// Font.Underline (besides kNone).
inline constexpr int kUnderlineSingle = 2;
inline constexpr int kUnderlineDouble = -4119;
inline constexpr int kUnderlineSingleAccounting = 4;
inline constexpr int kUnderlineDoubleAccounting = 5;

// Interior.Pattern (besides kNone and kAutomatic).
inline constexpr int kPatternSolid = 1;

// Window.WindowState.
inline constexpr int kMaximized = -4137;
inline constexpr int kMinimized = -4140;
inline constexpr int kNormal = -4143;

// Workbooks.OpenText TextQualifier.
inline constexpr int kTextQualifierDoubleQuote = 1;
inline constexpr int kTextQualifierSingleQuote = 2;
inline constexpr int kTextQualifierNone = -4142;

// Chart.ChartType.
inline constexpr int kColumnClustered = 51;
inline constexpr int k3DColumnClustered = 54;
inline constexpr int k3DColumn = -4100;

// Axes(Type), Axis.Type; the model keeps an axis by index Type - 1. Axes(, AxisGroup).
inline constexpr int kCategory = 1;
inline constexpr int kValue = 2;
inline constexpr int kSeriesAxis = 3;
inline constexpr int kPrimary = 1;

// Legend.Position.
inline constexpr int kLegendBottom = -4107;
inline constexpr int kLegendCorner = 2;
inline constexpr int kLegendLeft = -4131;
inline constexpr int kLegendRight = -4152;
inline constexpr int kLegendTop = -4160;

// PivotField.Orientation.
inline constexpr int kHidden = 0;
inline constexpr int kRowField = 1;
inline constexpr int kColumnField = 2;
inline constexpr int kPageField = 3;
inline constexpr int kDataField = 4;

// PivotField.AutoSort Order.
inline constexpr int kAscending = 1;
inline constexpr int kDescending = 2;

// PivotTable.PivotSelect Mode.
inline constexpr int kDataAndLabelSelection = 0;
inline constexpr int kLabelOnly = 1;
inline constexpr int kDataOnly = 2;
inline constexpr int kOrigin = 3;

// PivotCell.PivotCellType.
inline constexpr int kPivotCellValue = 0;
inline constexpr int kPivotCellPivotItem = 1;
inline constexpr int kPivotCellSubtotal = 2;
inline constexpr int kPivotCellGrandTotal = 3;
inline constexpr int kPivotCellDataField = 4;
inline constexpr int kPivotCellPivotField = 5;
inline constexpr int kPivotCellBlankCell = 9;

// PivotField.Function.
inline constexpr int kSum = -4157;
inline constexpr int kCount = -4112;

}  // namespace engine::xl

#endif  // ENGINE_OBJECTS_APPLICATION_CONSTANTS_H_
