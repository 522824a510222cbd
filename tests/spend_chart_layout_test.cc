// The spend charts on pivot tables of other shapes than four inner items under each of
// the first two outer items, and on a pivot sheet that is not "Sheet1": the chart sheet's
// name, and each series' name, categories and values, read back from the file and
// resolved against the pivot sheet's cells.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/report_harness.h"

namespace {

using report_harness::TempDir;

constexpr int kSuppliers = 5;

// Cost of one line: supplier s (1-based), region r (0-based), country c (1-based).
int Cost(int s, int r, int c) { return s * 100 + r * 10 + c; }

using Regions = std::array<const char*, 3>;
constexpr Regions kRegions = {"Americas", "Europe", "Pacific"};
// Outer items that are numbers: their row is no label row of the chart's source block.
constexpr Regions kYears = {"2023", "2024", "2025"};
const char* const kPrefixes[] = {"Am", "Eu", "Pa"};

// One line per supplier and country: `first` countries in the Americas, `second` in
// Europe, two in the Pacific (a third outer item that is never charted). With
// `text_first_country` the first country's costs are text, so its column has no number.
std::string SpendExport(int first, int second, const Regions& regions = kRegions,
                        bool text_first_country = false) {
  const int countries[] = {first, second, 2};
  std::string text = "Supplier|Buyer|Country|Region|Total Cost\n";
  for (int s = 1; s <= kSuppliers; ++s) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 1; c <= countries[r]; ++c) {
        text += "S" + std::to_string(s) + "|B|" + kPrefixes[r] + std::to_string(c) + "|" +
                regions[r] + "|" +
                (text_first_country && r == 0 && c == 1 ? "n/a" : std::to_string(Cost(s, r, c))) +
                "\n";
      }
    }
  }
  return text;
}

// The ten (or however many) categories, each inner item then the region's subtotal.
std::string ExpectedCategories(int first, int second, const Regions& regions) {
  std::string json = "[";
  const int countries[] = {first, second};
  for (int r = 0; r < 2; ++r) {
    for (int c = 1; c <= countries[r]; ++c) {
      json += "\"" + std::string(kPrefixes[r]) + std::to_string(c) + "\", ";
    }
    json += "\"" + std::string(regions[r]) + " Total\"";
    json += r == 0 ? ", " : "]";
  }
  return json;
}

// Supplier s's sums over the same categories; an empty cell where the costs are text.
std::string ExpectedValues(int s, int first, int second, bool text_first_country) {
  std::string json = "[";
  const int countries[] = {first, second};
  for (int r = 0; r < 2; ++r) {
    int total = 0;
    for (int c = 1; c <= countries[r]; ++c) {
      if (text_first_country && r == 0 && c == 1) {
        json += "null, ";
        continue;
      }
      json += std::to_string(Cost(s, r, c)) + ", ";
      total += Cost(s, r, c);
    }
    json += std::to_string(total) + (r == 0 ? ", " : "]");
  }
  return json;
}

struct Program {
  const char* name;
  int series;  // row items charted
  const char* title_suffix;
};
constexpr Program kPrograms[] = {{"velmora", 3, " : Spend By Supplier Geography"},
                                 {"orrindel", 4, " : Spend By Site Geography"}};

// Runs `program` on an export named `file_name` and checks its chart against the pivot
// table on `pivot_sheet`.
void CheckChart(const Program& program, const std::string& file_name, int first, int second,
                const std::string& pivot_sheet, const Regions& regions = kRegions,
                bool text_first_country = false) {
  SCOPED_TRACE(std::string(program.name) + " " + file_name + " " + std::to_string(first) + "+" +
               std::to_string(second));
  TempDir in, out;
  report_harness::WriteFile(in.Join(file_name),
                            SpendExport(first, second, regions, text_first_country));
  auto run = report_harness::RunReport(program.name, {in.Join(file_name)}, out.path());
  ASSERT_EQ(run.result.exit_status, 0) << run.result.Describe();

  const std::string name = std::string(regions[0]) + " Vs. " + regions[1];
  const std::string chart = "chartsheets/" + name + "/charts/0/";
  std::vector<std::string> paths = {"active", chart + "title"};
  for (int i = 0; i < program.series; ++i) {
    std::string s = chart + "series/" + std::to_string(i) + "/";
    for (const char* key : {"name", "name_cells", "cat", "cat_cells", "val_cells"}) {
      paths.push_back(s + key);
    }
  }
  paths.push_back(chart + "series/" + std::to_string(program.series));
  std::vector<std::string> got = report_harness::Readback(run.result.OutLines().back(), paths);
  ASSERT_EQ(got.size(), paths.size());

  size_t at = 0;
  EXPECT_EQ(got[at++], "\"" + name + "\"");
  EXPECT_EQ(got[at++], "\"" + name + program.title_suffix + "\"");
  for (int i = 0; i < program.series; ++i) {
    const std::string row = std::to_string(4 + i);
    EXPECT_EQ(got[at++], "\"" + pivot_sheet + "!$A$" + row + "\"") << "series " << i + 1;
    EXPECT_EQ(got[at++], "[\"S" + std::to_string(i + 1) + "\"]") << "series " << i + 1;
    EXPECT_EQ(got[at++].rfind("\"(" + pivot_sheet + "!", 0), 0u) << got[at - 1];
    EXPECT_EQ(got[at++], ExpectedCategories(first, second, regions)) << "series " << i + 1;
    EXPECT_EQ(got[at++], ExpectedValues(i + 1, first, second, text_first_country))
        << "series " << i + 1;
  }
  EXPECT_EQ(got[at++], "null") << "a series too many";
}

TEST(SpendChartLayoutTest, ChartsTheFirstTwoOuterItemsWhateverTheirInnerItems) {
  for (const Program& program : kPrograms) {
    for (int first : {3, 4, 5}) {
      for (int second : {3, 4, 5}) CheckChart(program, "spend.txt", first, second, "Sheet1");
    }
  }
}

// Years as regions: the chart takes the same rows as with names, on the steps' layout too.
TEST(SpendChartLayoutTest, ChartsTheRightRowsWhenTheOuterItemsAreNumbers) {
  for (const Program& program : kPrograms) {
    CheckChart(program, "spend.txt", 4, 4, "Sheet1", kYears);
    CheckChart(program, "spend.txt", 5, 3, "Sheet1", kYears);
  }
}

// A region named like a subtotal: with three countries in Europe, K2 reads "Europe Total"
// but is the first column of the region "Europe Total", and Europe's subtotal is J.
TEST(SpendChartLayoutTest, AnItemNamedLikeASubtotalIsNoSubtotal) {
  constexpr Regions kTotalNamed = {"Americas", "Europe", "Europe Total"};
  constexpr Regions kFirstTotalNamed = {"Americas", "Americas Total", "Europe"};
  for (const Program& program : kPrograms) {
    CheckChart(program, "spend.txt", 4, 3, "Sheet1", kTotalNamed);
    CheckChart(program, "spend.txt", 4, 4, "Sheet1", kTotalNamed);
    CheckChart(program, "spend.txt", 4, 4, "Sheet1", kFirstTotalNamed);
    CheckChart(program, "spend.txt", 3, 4, "Sheet1", kFirstTotalNamed);
  }
}

// The first country's costs are text, so its column holds no number: each series still
// has the ten values of the ten categories, the first of them empty.
TEST(SpendChartLayoutTest, ValuesAndCategoriesCoverTheSameColumns) {
  for (const Program& program : kPrograms) {
    CheckChart(program, "spend.txt", 4, 4, "Sheet1", kRegions, true);
    CheckChart(program, "spend.txt", 3, 5, "Sheet1", kRegions, true);
  }
}

// An export named Sheet1.txt gives the data sheet that name; the pivot table goes to
// "Sheet2", and the chart with it.
TEST(SpendChartLayoutTest, ChartsThePivotSheetWhenTheDataSheetIsNamedSheet1) {
  for (const Program& program : kPrograms) {
    CheckChart(program, "Sheet1.txt", 4, 4, "Sheet2");
    CheckChart(program, "Sheet1.txt", 5, 3, "Sheet2");
  }
}

// Velmora hides the blank items, so an export of one region has one outer item: there
// is nothing to compare it with. (Orrindel keeps "(blank)" as a second outer item.)
TEST(SpendChartLayoutTest, OneOuterItemIsRefused) {
  std::string text = "Supplier|Buyer|Country|Region|Total Cost\n";
  for (int s = 1; s <= 3; ++s) {
    for (int c = 1; c <= 3; ++c) {
      text += "S" + std::to_string(s) + "|B|Am" + std::to_string(c) + "|Americas|1\n";
    }
  }
  TempDir in, out;
  report_harness::WriteFile(in.Join("spend.txt"), text);
  auto run = report_harness::RunReport("velmora", {in.Join("spend.txt")}, out.path());
  EXPECT_EQ(run.result.exit_status, 1) << run.result.Describe();
  EXPECT_EQ(run.result.ErrLines(),
            std::vector<std::string>{
                "velmora: " + in.Join("spend.txt") +
                ": PivotSheet.Cells (get): the chart compares the first two outer column items "
                "of the pivot table \"Velmora\", and it has only one, \"Americas\"; the chart "
                "compares the first two items of the export's fourth column: the export needs "
                "lines with a second item there"});
  EXPECT_TRUE(run.files.empty()) << report_harness::ListText(run.files);
}

}  // namespace
