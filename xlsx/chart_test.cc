#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "model/workbook.h"
#include "xlsx/parts.h"

namespace xlsx {
namespace {

// A union category reference caches one label per cell in area order, and names those
// cells one by one; blanks have no point.
TEST(XlsxChart, SeriesCachesFollowTheCells) {
  engine::Workbook book("t.txt");
  engine::Worksheet& s = book.InsertWorksheet(0, "Sheet1");
  s.SetText(4, 1, "North");
  s.SetText(3, 2, "CN");
  s.Set(3, 3, engine::Cell::Number(2024));
  s.SetText(2, 5, "APAC Total");
  s.Set(4, 2, engine::Cell::Number(5007));
  s.Set(4, 4, engine::Cell::Number(12.5));
  engine::ChartModel chart;
  chart.chart_type = engine::ChartType::k3DColumn;
  engine::ChartSeries series;
  series.name = {"Sheet1", {engine::Area{4, 1, 4, 1}}};
  series.categories = {"Sheet1", {engine::Area{3, 2, 3, 4}, engine::Area{2, 5, 2, 5}}};
  series.values = {"Sheet1", {engine::Area{4, 2, 4, 5}}};
  chart.series.push_back(series);
  std::string xml = ChartXml(book, chart);
  const char* expected[] = {
      "<c:tx><c:strRef><c:f>Sheet1!$A$4</c:f><c:strCache><c:ptCount val=\"1\"/><c:pt idx=\"0\">"
      "<c:v>North</c:v></c:pt></c:strCache></c:strRef></c:tx>",
      "<c:spPr><a:solidFill><a:srgbClr val=\"9999FF\"/></a:solidFill></c:spPr>",
      "<c:cat><c:strRef><c:f>(Sheet1!$B$3,Sheet1!$C$3,Sheet1!$D$3,Sheet1!$E$2)</c:f><c:strCache>"
      "<c:ptCount val=\"4\"/><c:pt idx=\"0\"><c:v>CN</c:v></c:pt><c:pt idx=\"1\"><c:v>2024</c:v>"
      "</c:pt><c:pt idx=\"3\"><c:v>APAC Total</c:v></c:pt></c:strCache></c:strRef></c:cat>",
      "<c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"4\"/><c:pt idx=\"0\">"
      "<c:v>5007</c:v></c:pt><c:pt idx=\"2\"><c:v>12.5</c:v></c:pt></c:numCache>",
  };
  for (const char* e : expected) EXPECT_NE(xml.find(e), std::string::npos) << e << "\n" << xml;
}

// The categories' reference as the file names it: a union cell by cell, in area order,
// on the series' sheet; one area, a union with whole rows or columns, and a union whose
// cells would pass a formula's 8,192 characters as they are.
TEST(XlsxChart, CategoryUnionsAreNamedCellByCell) {
  engine::Workbook book("t.txt");
  book.InsertWorksheet(0, "Sheet1");
  book.InsertWorksheet(1, "Q 1");
  using engine::Area;
  struct {
    engine::SheetReference categories;
    const char* f;
  } cases[] = {
      {{"Sheet1", {Area{3, 2, 3, 5}}}, "Sheet1!$B$3:$E$3"},
      {{"Q 1", {Area{3, 2, 4, 3}, Area{2, 6, 2, 6}}},
       "('Q 1'!$B$3,'Q 1'!$C$3,'Q 1'!$B$4,'Q 1'!$C$4,'Q 1'!$F$2)"},
      {{"Sheet1", {Area{3, 2, 3, 2}, Area{1, 3, engine::kMaxRows, 3}}},
       "(Sheet1!$B$3,Sheet1!$C:$C)"},
      {{"Sheet1", {Area{3, 2, 3, 2}, Area{5, 1, 5, engine::kMaxColumns}}},
       "(Sheet1!$B$3,Sheet1!$5:$5)"},
      // 700 cells of about 16 characters each: past the length of a formula.
      {{"Sheet1", {Area{2, 2, 2, 2}, Area{1000, 1, 1000, 700}}},
       "(Sheet1!$B$2,Sheet1!$A$1000:$ZX$1000)"},
  };
  for (const auto& c : cases) {
    engine::ChartModel chart;
    chart.chart_type = engine::ChartType::k3DColumn;
    engine::ChartSeries series;
    series.categories = c.categories;
    series.values = {"Sheet1", {Area{4, 2, 4, 5}}};
    chart.series.push_back(series);
    std::string xml = ChartXml(book, chart);
    EXPECT_NE(xml.find("<c:cat><c:strRef><c:f>" + std::string(c.f) + "</c:f>"), std::string::npos)
        << c.f << "\n"
        << xml;
  }
}

// A sum past the largest double shows as #NUM! in its cell; the cache leaves its point
// empty, as for any cell without a number, rather than write "inf", which no reader takes.
TEST(XlsxChart, AnOverflowingSumHasNoPointInTheCache) {
  engine::Workbook book("t.txt");
  engine::Worksheet& s = book.InsertWorksheet(0, "Sheet1");
  // Both signs are covered, with a finite 7 between them that must keep its idx 1.
  s.Set(4, 2, engine::Cell::Number(std::numeric_limits<double>::infinity()));
  s.Set(4, 3, engine::Cell::Number(7));
  s.Set(4, 4, engine::Cell::Number(-std::numeric_limits<double>::infinity()));
  engine::ChartModel chart;
  chart.chart_type = engine::ChartType::k3DColumn;
  engine::ChartSeries series;
  series.values = {"Sheet1", {engine::Area{4, 2, 4, 4}}};
  chart.series.push_back(series);
  std::string xml = ChartXml(book, chart);
  // The fragment runs unbroken from the count to the closing tag, so it also proves that points 0
  // and 2 are absent.
  EXPECT_NE(xml.find("<c:ptCount val=\"3\"/><c:pt idx=\"1\"><c:v>7</c:v></c:pt></c:numCache>"),
            std::string::npos)
      << xml;
  // This would match "-inf" too, anywhere in the part.
  EXPECT_EQ(xml.find("inf"), std::string::npos) << xml;
}

// The 3-D settings: hPercent only without auto scaling, the depth axis' delete flag, the
// value axis' own number format, the legend position, the gray floor and walls between
// the 3-D view and the plot area, and the 2-D fallback without them.
TEST(XlsxChart, ThreeDimensionalSettings) {
  engine::Workbook book("t.txt");
  // The sheet stays empty and the charts get no series, so the fragments must come from the
  // settings alone.
  book.InsertWorksheet(0, "Sheet1");
  struct {
    engine::ChartType type;
    bool auto_scaling;
    engine::LegendPosition legend;
    std::vector<std::string> present, absent;
  } cases[] = {
      {engine::ChartType::k3DColumn,
       true,
       engine::LegendPosition::kBottom,
       {"<c:bar3DChart><c:barDir val=\"col\"/><c:grouping val=\"standard\"/>",
        "<c:view3D><c:rotX val=\"15\"/><c:rotY val=\"20\"/><c:depthPercent val=\"100\"/>"
        "<c:rAngAx val=\"1\"/></c:view3D>",
        "<c:serAx><c:axId val=\"30\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling>"
        "<c:delete val=\"1\"/>",
        "<c:numFmt formatCode=\"#,##0\" sourceLinked=\"0\"/>", "<c:legendPos val=\"b\"/>",
        "<a:t>$$$</a:t>", "<c:roundedCorners val=\"0\"/>",
        "</c:view3D><c:floor><c:spPr><a:solidFill><a:srgbClr val=\"C0C0C0\"/></a:solidFill>"
        "<a:ln w=\"12700\"><a:solidFill><a:srgbClr val=\"808080\"/></a:solidFill>"
        "<a:prstDash val=\"solid\"/></a:ln></c:spPr></c:floor><c:sideWall><c:spPr>",
        "</c:sideWall><c:backWall><c:spPr><a:solidFill><a:srgbClr val=\"C0C0C0\"/>",
        "</c:backWall><c:plotArea>"},
       {"<c:hPercent", "dTable"}},
      {engine::ChartType::k3DColumn,
       false,
       engine::LegendPosition::kTop,
       {"<c:rotX val=\"15\"/><c:hPercent val=\"100\"/>", "<c:legendPos val=\"t\"/>"},
       {}},
      {engine::ChartType::kColumnClustered,
       false,
       engine::LegendPosition::kRight,
       {"<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/>",
        "<c:legendPos val=\"r\"/>"},
       {"view3D", "serAx", "bar3DChart", "c:floor", "Wall"}},
  };
  for (const auto& c : cases) {
    engine::ChartModel chart;
    chart.chart_type = c.type;
    chart.auto_scaling = c.auto_scaling;
    chart.right_angle_axes = true;
    chart.legend_position = c.legend;
    // Axis 2 is the depth axis: hiding it gives the delete flag in the first case, while the 2-D
    // case must have no serAx at all.
    chart.axes[2].visible = false;
    // The title and format of axis 1 are set in every case, but only the first case looks for
    // them.
    chart.axes[1].has_title = true;
    chart.axes[1].title = "$$$";
    chart.axes[1].number_format = "#,##0";
    std::string xml = ChartXml(book, chart);
    for (const auto& p : c.present)
      EXPECT_NE(xml.find(p), std::string::npos) << static_cast<int>(c.type) << ": " << p;
    for (const auto& a : c.absent)
      EXPECT_EQ(xml.find(a), std::string::npos) << static_cast<int>(c.type) << ": " << a;
  }
}

}  // namespace
}  // namespace xlsx
