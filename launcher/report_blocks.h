// Setting groups the reports share: the bold Arial font block, the highlight fill block
// and the "no subtotals" array. Each block sets its members one by one, in a fixed order.
#ifndef LAUNCHER_REPORT_BLOCKS_H_
#define LAUNCHER_REPORT_BLOCKS_H_

#include <cstdint>

#include "automation/dispatch.h"

namespace launcher {

// Name "Arial", FontStyle "Bold", Size `size`, no strikethrough, superscript, subscript,
// outline or shadow, no underline, automatic colour.
void SetBoldArialFont(const automation::Ref& font, int16_t size);

// Colour 8 of the palette (turquoise), solid, automatic pattern colour.
void SetHighlightFill(const automation::Ref& interior);

// Twelve false booleans (bounds 0 to 11): every subtotal function off.
automation::Value NoSubtotals();

}  // namespace launcher

#endif  // LAUNCHER_REPORT_BLOCKS_H_
