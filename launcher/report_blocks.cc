/*
 * Writes fixed groups of font and fill properties through automation references, and builds a
 * constant array argument. The functions keep no state: the caller passes the object to change,
 * and each property is set by a call of its own.
 */
#include "launcher/report_blocks.h"

#include <vector>

namespace launcher {

using automation::Value;

void SetBoldArialFont(const automation::Ref& font, int16_t size) {
  font.Set("Name", Value::String("Arial"));
  font.Set("FontStyle", Value::String("Bold"));
  font.Set("Size", Value::Short(size));
  font.Set("Strikethrough", Value::Bool(false));
  font.Set("Superscript", Value::Bool(false));
  font.Set("Subscript", Value::Bool(false));
  font.Set("OutlineFont", Value::Bool(false));
  font.Set("Shadow", Value::Bool(false));
  font.Set("Underline", Value::Long(-4142));   // none
  font.Set("ColorIndex", Value::Long(-4105));  // automatic
}

void SetHighlightFill(const automation::Ref& interior) {
  interior.Set("ColorIndex", Value::Short(8));            // turquoise
  interior.Set("Pattern", Value::Long(1));                // solid
  interior.Set("PatternColorIndex", Value::Long(-4105));  // automatic
}

// The parentheses pick the count-and-value constructor, so this is twelve copies of false, not a
// list of two elements.
Value NoSubtotals() { return Value::Array(std::vector<Value>(12, Value::Bool(false))); }

}  // namespace launcher
