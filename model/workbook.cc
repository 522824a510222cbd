/*
 * Keeps the sheets in tab order, finds them by name, and makes and checks names for new ones. The
 * insert methods do not check a name, so it has to pass CheckSheetName beforehand. Each sheet is
 * held by a unique_ptr, so a reference to it stays valid when later inserts move the pointers.
 */
#include "model/workbook.h"

#include <cstdio>
#include <utility>

#include "base/text.h"

namespace engine {

int Workbook::IndexOf(const Sheet* sheet) const {
  for (int i = 0; i < sheet_count(); ++i) {
    if (sheets_[i].get() == sheet) return i;
  }
  return -1;
}

Sheet* Workbook::FindSheet(std::string_view name) {
  return const_cast<Sheet*>(std::as_const(*this).FindSheet(name));
}

const Sheet* Workbook::FindSheet(std::string_view name) const {
  for (const auto& s : sheets_) {
    if (base::EqualsIgnoreCase(s->name(), name)) return s.get();
  }
  return nullptr;
}

Worksheet& Workbook::InsertWorksheet(int position, std::string name) {
  auto sheet = std::make_unique<Worksheet>(std::move(name), &strings_);
  Worksheet& ref = *sheet;
  sheets_.insert(sheets_.begin() + position, std::move(sheet));
  // Keeps the same sheet active when tabs shift: with sheet 1 active, an insert at 0 makes it 2.
  // The very first sheet must leave active_ at 0.
  if (active_ >= position && sheet_count() > 1) ++active_;
  return ref;
}

ChartSheet& Workbook::InsertChartSheet(int position, std::string name) {
  auto sheet = std::make_unique<ChartSheet>(std::move(name));
  ChartSheet& ref = *sheet;
  sheets_.insert(sheets_.begin() + position, std::move(sheet));
  if (active_ >= position && sheet_count() > 1) ++active_;
  return ref;
}

std::string Workbook::NextWorksheetName() {
  std::string name;
  do {
    // The counter moves on with each try, so a number once returned is not offered again. If a
    // sheet is already called "sheet1", the first call gives "Sheet2".
    name = "Sheet" + std::to_string(++sheet_counter_);
  } while (FindSheet(name));
  return name;
}

std::string Workbook::NextChartSheetName() {
  std::string name;
  do {
    name = "Chart" + std::to_string(++chart_counter_);
  } while (FindSheet(name));
  return name;
}

namespace {

bool IsControl(char c) {
  // In a signed char the bytes of a letter such as é would be negative and pass for controls.
  unsigned char u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

// The code of a byte in four hex digits: "000A".
std::string Hex4(char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(static_cast<unsigned char>(c)));
  return buf;
}

}  // namespace

std::string QuotedSheetName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += IsControl(c) ? "\\u" + Hex4(c) : std::string(1, c);
  }
  return out + "\"";
}

std::string Workbook::CheckSheetName(std::string_view name, const Sheet* except) const {
  if (name.empty()) return "a sheet name cannot be empty";
  // The application counts a name's length in UTF-16 units.
  const size_t units = base::Utf16Units(name);
  if (units > kMaxSheetName) {
    const size_t chars = base::CodePoints(name);
    // 32 plain letters are simply 32 characters; 16 emoji are 16 characters but 32 units, which
    // the other message explains.
    if (chars == units) {
      return "it is " + std::to_string(chars) +
             " characters long, and a sheet name holds at most " + std::to_string(kMaxSheetName);
    }
    return "it has " + std::to_string(chars) + " characters that count as " +
           std::to_string(units) +
           " (a character beyond U+FFFF, such as an emoji, counts twice), and a sheet name holds "
           "at most " +
           std::to_string(kMaxSheetName);
  }
  // Bytes are enough here: the refused characters are ASCII, and every byte of a longer UTF-8
  // sequence is 0x80 or above.
  for (char c : name) {
    if (std::string_view(":\\/?*[]").find(c) != std::string_view::npos) {
      return std::string("a sheet name cannot hold the character ") + c;
    }
    // The workbook part could not even hold most of them: XML 1.0 has no C0 controls
    // but tab, line feed and carriage return.
    if (IsControl(c)) return "a sheet name cannot hold a control character (U+" + Hex4(c) + ")";
  }
  if (name.front() == '\'' || name.back() == '\'') {
    return "a sheet name cannot begin or end with an apostrophe";
  }
  if (base::EqualsIgnoreCase(name, "History")) return "\"History\" is a reserved name";
  for (const auto& s : sheets_) {
    if (s.get() != except && base::EqualsIgnoreCase(s->name(), name)) {
      return "another sheet is already named \"" + s->name() + "\"";
    }
  }
  return "";
}

}  // namespace engine
