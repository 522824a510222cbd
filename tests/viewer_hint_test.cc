// The hint a run prints when the desktop hands .xlsx files to LibreOffice, which relays a
// live pivot table in its own style: asked of xdg-mime, printed once, and never a reason
// to write the workbook differently. Fake xdg-mime and xdg-open on PATH stand for the
// desktop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/report_harness.h"

namespace {

using report_harness::TempDir;

constexpr char kHint[] =
    "corvane: note: LibreOffice, the desktop's viewer for .xlsx files, relays the pivot table in "
    "its own style; REPORT_PIVOT=cells writes the pivot sheet's cells and formats as the report "
    "made them";

void WriteScript(const std::string& path, const std::string& body) {
  report_harness::WriteFile(path, "#!/bin/sh\n" + body);
  ASSERT_EQ(chmod(path.c_str(), 0755), 0) << path;
}

TEST(ViewerHintTest, NamesTheCellsSettingOnlyForLibreOfficeAndALiveTable) {
  struct {
    const char* name;
    const char* xdg_mime;  // the fake's script; nullptr: no xdg-mime on PATH
    const char* pivot;     // REPORT_PIVOT, nullptr for unset
    bool hint;
  } cases[] = {
      {"Debian's LibreOffice Calc", "echo libreoffice-calc.desktop", nullptr, true},
      {"LibreOffice's own desktop file", "echo org.libreoffice.LibreOffice.calc.desktop", "table",
       true},
      {"LibreOffice, pivot as cells", "echo libreoffice-calc.desktop", "cells", false},
      {"another viewer", "echo org.gnome.Gnumeric.desktop", nullptr, false},
      {"no default program", "exit 4", nullptr, false},
      {"xdg-mime fails after naming LibreOffice", "echo libreoffice-calc.desktop; exit 1", nullptr,
       false},
      {"no xdg-mime", nullptr, nullptr, false},
  };
  std::string first_workbook;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir bin, out;
    std::string opened = bin.path() + "/opened";
    WriteScript(bin.path() + "/xdg-open", "printf '%s\\n' \"$1\" >> '" + opened + "'\n");
    if (c.xdg_mime) {
      WriteScript(bin.path() + "/xdg-mime",
                  "[ \"$*\" = 'query default "
                  "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' ] || exit "
                  "9\n" +
                      std::string(c.xdg_mime) + "\n");
    }
    report_harness::RunOptions options;
    options.env = {{"PATH", bin.path()}, {"DISPLAY", ":0"}, {"REPORT_OPEN", "1"}};
    if (c.pivot) options.env.push_back({"REPORT_PIVOT", c.pivot});
    auto run = report_harness::RunReport(
        "corvane", {report_harness::TestDataPath("traces/inventory.txt")}, out.path(), options);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.Describe();
    std::string path = run.result.OutLines().back();
    EXPECT_EQ(report_harness::ReadFile(opened), path + "\n") << "the viewer opens it either way";
    EXPECT_EQ(run.result.ErrLines(),
              c.hint ? std::vector<std::string>{kHint} : std::vector<std::string>{});
    // The workbook is the same whatever the viewer (of the runs writing the live table).
    if (c.pivot == nullptr) {
      std::string bytes = report_harness::ReadFile(path);
      if (first_workbook.empty()) first_workbook = bytes;
      EXPECT_TRUE(bytes == first_workbook) << "the workbook differs with the viewer";
    }
  }
}

}  // namespace
