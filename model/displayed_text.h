// The text a cell shows, which is what fitting a column to its contents measures: a
// text as it is, a number through its cell's number format, TRUE or FALSE, an error by
// its text.
#ifndef MODEL_DISPLAYED_TEXT_H_
#define MODEL_DISPLAYED_TEXT_H_

#include <string>
#include <string_view>

#include "model/cell.h"
#include "model/string_pool.h"
#include "model/styles.h"

namespace engine {

// `value` as number format `code` shows it in a column wide enough for it. General:
// up to 11 characters, rounded to fit, in scientific form from 1E+11 on and below 1E-9.
// A code of digit placeholders: its first section (the second for a negative value when
// there is one), with its decimals, thousands separators, percent sign and literal text.
// A date or time code: its day, month, year, hour, minute and second parts.
std::string FormatNumber(double value, std::string_view code, bool is_date);

std::string DisplayedText(const Cell& cell, const StyleTable& styles, const StringPool& strings);

}  // namespace engine

#endif  // MODEL_DISPLAYED_TEXT_H_
