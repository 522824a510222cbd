/*
 * Finds headings that stand over several of the source's columns and words one note about them
 * all. SourceHeadings reads row 1 of DataSheet, while RepeatedHeadingsNote works on texts alone
 * and so can run without a sheet. The note takes two passes: the first gives each column its field
 * name from left to right, the second groups equal headings and quotes those names.
 */
#include "launcher/repeated_headings.h"

#include "base/text.h"
#include "launcher/launcher.h"
#include "model/area.h"
#include "model/cell.h"

namespace launcher {

namespace {

// "B", "B and C", "B, C and D".
std::string JoinedList(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    out += i == 0 ? "" : i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string RepeatedHeadingsNote(const std::vector<std::string>& headings) {
  // The field names, as the pivot table gives them: a name already taken gets the
  // first of 2, 3, ... that makes it new.
  std::vector<std::string> names;
  for (const std::string& heading : headings) {
    auto taken = [&](const std::string& name) {
      for (const std::string& n : names) {
        if (base::EqualsIgnoreCase(n, name)) return true;
      }
      return false;
    };
    std::string name = heading;
    // Only names given to columns further left count as taken, so the order matters: for "g",
    // "G2", "G" the third tries "G", then "G2", and settles on "G3". An empty heading skips the
    // search.
    for (int i = 2; !heading.empty() && taken(name); ++i) name = heading + std::to_string(i);
    names.push_back(name);
  }
  std::string note;
  std::vector<bool> told(headings.size(), false);
  for (size_t first = 0; first < headings.size(); ++first) {
    // A column already listed under an earlier equal heading is passed over, so a heading over
    // three columns gives one entry.
    if (headings[first].empty() || told[first]) continue;
    std::vector<std::string> columns = {engine::ColumnName(static_cast<int>(first) + 1)};
    std::vector<std::string> later;
    for (size_t c = first + 1; c < headings.size(); ++c) {
      if (!base::EqualsIgnoreCase(headings[c], headings[first])) continue;
      told[c] = true;
      columns.push_back(engine::ColumnName(static_cast<int>(c) + 1));
      later.push_back("column " + columns.back() + "'s is " + Quoted(names[c]));
    }
    if (later.empty()) continue;
    note += (note.empty() ? "" : "; ") + std::string("the heading ") + Quoted(headings[first]) +
            " stands over columns " + JoinedList(columns) + " of the export, and a field named " +
            Quoted(headings[first]) + " is column " + columns.front() + "'s (" + JoinedList(later) +
            ")";
  }
  return note;
}

std::vector<std::string> SourceHeadings() {
  std::vector<std::string> headings;
  for (int16_t column = 1; column <= 5; ++column) {
    automation::Value value =
        DataSheet.Get("Cells", {automation::Value::Short(1), automation::Value::Short(column)})
            .GetValue("Value");
    headings.push_back(value.kind() == automation::Kind::kError ? "" : value.AsString());
  }
  return headings;
}

}  // namespace launcher
