// Every failure message, pinned: one line that names the program, the export, the step
// that failed and why, and what to do where that helps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/report_harness.h"

namespace {

using report_harness::TempDir;

// Takes its text by value, so the caller's string stays as it was. `from` must not be empty: an
// empty string is found at any position, and the loop would never end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the text just put in, so a replacement that itself holds `from` is
  // not expanded again. Searching from the start would loop forever in that case.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// It ends with its own line break, so data lines can be appended directly. It also serves on its
// own as the export of the "headings only" case, so a data line added here would break that case.
constexpr char kSpendHeading[] = "Supplier|Buyer|Country|Region|Total Cost\n";

// Two regions of four countries each and the given suppliers, in the chart's layout.
std::string SpendExport(const std::string& first_region, const std::string& second_region,
                        int suppliers) {
  std::string out = kSpendHeading;
  // The order matters: the loop gives indexes 0 to 3 to the first region and 4 to 7 to the second,
  // so a country added or moved here must keep that split.
  const char* countries[] = {"Brazil", "Canada", "Chile", "Peru", "France", "Italy", "Spain", "UK"};
  // One line per supplier and country: 3 suppliers give 24 data lines. The supplier count decides
  // how many series the chart can have, which is why the "too few rows for the chart" case passes
  // 2 where its neighbours pass 3 or more. With 0 the headings stand alone.
  for (int s = 0; s < suppliers; ++s) {
    for (int c = 0; c < 8; ++c) {
      // The cost depends on the country and not on the supplier. For s = 1 and c = 5 the line is
      // "S1|B|Italy|<second region>|15".
      out += "S" + std::to_string(s) + "|B|" + countries[c] + "|" +
             (c < 4 ? first_region : second_region) + "|" + std::to_string(10 + c) + "\n";
    }
  }
  return out;
}

TEST(MessagesTest, EachFailureSaysWhatWentWrongAndWhatToDo) {
  struct {
    const char* name;
    const char* program;
    std::string export_bytes;  // empty: no file is written, the path names nothing
    std::string want;          // {path} stands for the export's path
    const char* file = "export.txt";
  } cases[] = {
      {"missing file", "corvane", "",
       "corvane: {path}: ExcelApp.Workbooks.OpenText (call with named arguments): '{path}' cannot "
       "be opened: no such file; check the path; only the first word of the command line counts, "
       "so a path with a blank must be in double quotes"},
      {"empty heading", "tessival", "Warehouse||Group|Part|Qty\nN|x|g|p|1\n",
       "tessival: {path}: ExcelApp.ActiveSheet.PivotTableWizard (call with named arguments): the "
       "field name in cell B1 is empty: every column of the source needs a heading; give each of "
       "the "
       "columns A to E a heading in the export's first line"},
      {"unclosed quote", "corvane", "a|b|c|d|e\n1|\"2|3\n",
       "corvane: {path}: ExcelApp.Workbooks.OpenText (call with named arguments): '{path}' line 2, "
       "field 2: a quoted field is not closed: its opening quote has no closing quote before the "
       "end of the file; close the quoted field in the export, or remove its opening quote"},
      {"field too long", "orrindel", "a|b|c|d|e\n1|2|" + std::string(32768, 'x') + "|4|5\n",
       "orrindel: {path}: ExcelApp.Workbooks.OpenText (call with named arguments): '{path}' line "
       "2, "
       "field 3: a field has 32768 characters, more than the 32767 a cell holds"},
      {"headings only", "corvane", kSpendHeading,
       "corvane: {path}: ExcelApp.Workbooks.OpenText (call with named arguments): '{path}': the "
       "export has no data lines, only the headings in line 1"},
      {"tab-separated", "velmora", "Supplier\tBuyer\tCountry\tRegion\tTotal Cost\nS\tB\tC\tR\t1\n",
       "velmora: {path}: ExcelApp.Workbooks.OpenText (call with named arguments): '{path}': line 1 "
       "holds no \"|\"; it looks tab-separated; the export must be \"|\"-delimited"},
      // Nothing but the length: no advice meant for an unclosed quote or too many lines,
      // whatever words the file's name holds.
      {"closed quoted field too long", "tessival",
       "a|b|c|d|e\n1|\"" + std::string(32768, 'x') + "\"|3|4|5\n",
       "tessival: {path}: ExcelApp.Workbooks.OpenText (call with named arguments): '{path}' line "
       "2, field 2: a field has 32768 characters, more than the 32767 a cell holds",
       "quoted-fields-lines.txt"},
      {"16,384 emoji", "orrindel",
       "a|b|c|d|e\n1|" +
           [] {
             std::string f;
             for (int i = 0; i < 16384; ++i) f += "\xF0\x9F\x98\x80";
             return f;
           }() +
           "|3|4|5\n",
       "orrindel: {path}: ExcelApp.Workbooks.OpenText (call with named arguments): '{path}' line "
       "2, field 2: a field has 16384 characters that count as 32768 (a character beyond U+FFFF, "
       "such as an emoji, counts twice), more than the 32767 a cell holds"},
      {"chart name too long", "velmora",
       SpendExport("Americas", "Europe, Middle East and Africa", 3),
       "velmora: {path}: ReportChart.Location (call with named arguments): the chart sheet cannot "
       "be "
       "named \"Americas Vs. Europe, Middle East and Africa\": it is 43 characters long, and a "
       "sheet "
       "name holds at most 31; the name joins the first two items of the export's fourth column, "
       "\"Americas\" and \"Europe, Middle East and Africa\": shorten \"Europe, Middle East and "
       "Africa\" in the export to at most 18 characters"},
      {"chart name with a slash", "orrindel", SpendExport("Asia/Pacific", "Europe", 4),
       "orrindel: {path}: ReportChart.Location (call with named arguments): the chart sheet cannot "
       "be named \"Asia/Pacific Vs. Europe\": a sheet name cannot hold the character /; the name "
       "joins the first two items of the export's fourth column, \"Asia/Pacific\" and \"Europe\": "
       "rename \"Asia/Pacific\" in the export"},
      {"chart name with a control character", "velmora", SpendExport("Asia\tPacific", "Europe", 3),
       "velmora: {path}: ReportChart.Location (call with named arguments): the chart sheet cannot "
       "be named \"Asia\\u0009Pacific Vs. Europe\": a sheet name cannot hold a control character "
       "(U+0009); the name joins the first two items of the export's fourth column, "
       "\"Asia\\u0009Pacific\" and \"Europe\": rename \"Asia\\u0009Pacific\" in the export"},
      // The item at fault is the one the name begins with; the other is fine as it stands.
      {"chart name beginning with an apostrophe", "velmora", SpendExport("'East", "West", 3),
       "velmora: {path}: ReportChart.Location (call with named arguments): the chart sheet cannot "
       "be named \"'East Vs. West\": a sheet name cannot begin or end with an apostrophe; the name "
       "joins the first two items of the export's fourth column, \"'East\" and \"West\": rename "
       "\"'East\" in the export"},
      // Five countries under the first region: the name still joins the two regions, and
      // the hint quotes no subtotal label of the pivot sheet ("'East Total").
      {"chart name beginning with an apostrophe, five countries", "velmora",
       SpendExport("'East", "West", 3) + "S0|B|Mexico|'East|1\nS1|B|Mexico|'East|1\n",
       "velmora: {path}: ReportChart.Location (call with named arguments): the chart sheet cannot "
       "be named \"'East Vs. West\": a sheet name cannot begin or end with an apostrophe; the name "
       "joins the first two items of the export's fourth column, \"'East\" and \"West\": rename "
       "\"'East\" in the export"},
      {"too few rows for the chart", "velmora", SpendExport("Americas", "Europe", 2),
       "velmora: {path}: ReportChart.SeriesCollection (get): the chart has 2 series; there is no "
       "series 3; the chart shows the first 3 items of the export's first column, and the export "
       "has "
       "fewer"},
  };
  for (const auto& c : cases) {
    TempDir in, out;
    std::string path = in.Join(c.file);
    if (!c.export_bytes.empty()) report_harness::WriteFile(path, c.export_bytes);
    auto run = report_harness::RunReport(c.program, {path}, out.path());
    std::string want = c.want;
    for (size_t at; (at = want.find("{path}")) != std::string::npos;) want.replace(at, 6, path);
    EXPECT_EQ(run.result.exit_status, 1) << c.name;
    EXPECT_EQ(run.result.err, want + "\n") << c.name;
    EXPECT_TRUE(report_harness::ListDir(out.path()).empty()) << c.name;
  }
}

// The export is a good one, so the first failure can come only from the output folder, and the
// second only from the absent argument.
TEST(MessagesTest, OutputFolderAndUsageFailures) {
  TempDir in;
  std::string path = in.Join("export.txt");
  report_harness::WriteFile(path, SpendExport("Americas", "Europe", 3));
  // The folder named in the setting is never created. The message is expected to quote it just as
  // it was set, followed by the system's reason.
  auto missing = report_harness::RunReport(
      "velmora", {path}, in.path(), {.env = {{"REPORT_OUTPUT_DIR", in.Join("no-such-folder")}}});
  EXPECT_EQ(missing.result.err, "velmora: " + path +
                                    ": ExcelApp.Visible (set): cannot use the output folder '" +
                                    in.Join("no-such-folder") +
                                    "': No such file or directory; set REPORT_OUTPUT_DIR to an "
                                    "existing folder\n");
  auto usage = report_harness::RunReport("velmora", {}, in.path());
  // A usage error has status 2, unlike the status 1 of a run that fails on its export. Its message
  // names no export, as none was given.
  EXPECT_EQ(usage.result.exit_status, 2);
  EXPECT_EQ(usage.result.err,
            "velmora: no export file given; Usage: velmora EXPORT-FILE (see 'velmora --help')\n");
}

// A refused setting, or a path that the report's path could not be printed with, stops
// the program before anything starts: status 2, one line, no file, no trace.
TEST(MessagesTest, RefusedSettingsAndPathsStartNothing) {
  // The common ending of the two REPORT_THREADS messages. It starts with "; " because it follows
  // the quoted value directly, and it names corvane, the program the loop below runs.
  const std::string threads =
      "; it takes a whole number of compression threads from 1 to 256, or 0 for as many as the "
      "machine has (as when unset); see 'corvane --help'";
  struct {
    const char* name;
    // A value of std::nullopt carries no text. The case of the current folder uses it so that
    // REPORT_OUTPUT_DIR does not name a folder and the current one counts.
    std::vector<report_harness::EnvVar> env;
    const char* export_name;   // in the input folder
    bool cwd_with_line_break;  // the run's current folder holds a line break
    std::string want;          // {in} stands for the input folder
  } cases[] = {
      {"threads not a number",
       {{"REPORT_THREADS", "abc"}},
       "export.txt",
       false,
       "corvane: REPORT_THREADS is \"abc\"" + threads},
      {"threads negative",
       {{"REPORT_THREADS", "-1"}},
       "export.txt",
       false,
       "corvane: REPORT_THREADS is \"-1\"" + threads},
      {"pivot",
       {{"REPORT_PIVOT", "garbage"}},
       "export.txt",
       false,
       "corvane: REPORT_PIVOT is \"garbage\"; it takes cells (the pivot sheet's cells and formats "
       "without the live pivot table) or table (the live pivot table, as when unset); see "
       "'corvane --help'"},
      {"open",
       {{"REPORT_OPEN", "maybe"}},
       "export.txt",
       false,
       "corvane: REPORT_OPEN is \"maybe\"; it takes 0 (only write the workbook) or 1 (open it on "
       "a desktop, as when unset); see 'corvane --help'"},
      {"output folder with a line break",
       {{"REPORT_OUTPUT_DIR", "{in}/a\nb"}},
       "export.txt",
       false,
       "corvane: REPORT_OUTPUT_DIR is \"{in}/a\\u000Ab\"; it takes the path of the folder the "
       "workbook goes to, without a line break (unset: the current folder); see 'corvane "
       "--help'"},
      {"current folder with a line break",
       {{"REPORT_OUTPUT_DIR", std::nullopt}},
       "export.txt",
       true,
       "corvane: the output folder \"{in}/a\\u000Ab\" holds a line break, and the report's path "
       "is printed as one line: set REPORT_OUTPUT_DIR to another folder"},
      {"export name with a line break",
       {},
       "ex\nport.txt",
       false,
       "corvane: the export's path \"{in}/ex\\u000Aport.txt\" holds a line break, which the "
       "report's name would hold too, and the report's path is printed as one line: rename the "
       "file"},
      {"export name with a carriage return",
       {},
       "export\r.txt",
       false,
       "corvane: the export's path \"{in}/export\\u000D.txt\" holds a line break, which the "
       "report's name would hold too, and the report's path is printed as one line: rename the "
       "file"},
  };
  for (const auto& c : cases) {
    TempDir in, out;
    // The resolved path is used for the export and for {in} alike. The current folder, as the
    // system reports it, has its symbolic links resolved, so an unresolved temporary path could
    // differ from the one in the message.
    std::string in_path = report_harness::RealPath(in.path());
    std::string path = in_path + "/" + c.export_name;
    // A readable export is in place even though the run should stop early, so a missing file
    // cannot be what stops it.
    report_harness::WriteFile(path,
                              report_harness::ReadFile(report_harness::TestDataPath("parts.txt")));
    // Made for each case, although just two of them refer to it, so that the setup and the last
    // check are the same for all.
    std::string line_break_dir = in_path + "/a\nb";
    ASSERT_EQ(mkdir(line_break_dir.c_str(), 0755), 0);
    report_harness::RunOptions options;
    // The trace file would lie in the output folder, so a run that got as far as starting its
    // trace would be caught by the check that no files are left.
    options.env = {{"REPORT_TRACE", out.Join("trace")}};
    // A copy, because the table is const and {in} can be filled in only now that the case's folder
    // exists.
    for (report_harness::EnvVar v : c.env) {
      if (v.value) v.value = ReplaceAll(*v.value, "{in}", in_path);
      options.env.push_back(v);
    }
    if (c.cwd_with_line_break) options.cwd = line_break_dir;
    auto run = report_harness::RunReport("corvane", {path}, out.path(), options);
    EXPECT_EQ(run.result.exit_status, 2) << c.name;
    EXPECT_EQ(run.result.out, "") << c.name;
    EXPECT_EQ(run.result.err, ReplaceAll(c.want, "{in}", in_path) + "\n") << c.name;
    EXPECT_TRUE(run.files.empty()) << c.name << " left " << report_harness::ListText(run.files);
    // For the two cases that use this folder, as output folder or as current folder, a workbook
    // written by mistake would land here and not in `out`.
    EXPECT_TRUE(report_harness::ListDir(line_break_dir).empty()) << c.name;
  }
}

// The trace is always a new file: a name that exists (the export, an earlier trace, a
// symbolic link, even one that points nowhere) is refused before anything starts, and
// what it names stays as it was.
TEST(MessagesTest, TheTraceNeverReplacesAFile) {
  const std::string exists = "': it exists, and the trace never replaces a file: name a new file";
  struct {
    const char* name;
    const char* trace;  // {in} the input folder, which holds export.txt
    std::string why;    // after "cannot create the trace file '<trace>"
  } cases[] = {
      {"the export", "{in}/export.txt", exists},
      {"an earlier trace", "{in}/earlier.trace", exists},
      {"a link to the export", "{in}/link-to-export", exists},
      {"a link to nothing", "{in}/link-to-nothing", exists},
      {"a missing folder", "{in}/missing/calls.trace", "': No such file or directory"},
  };
  const std::string export_bytes = SpendExport("Americas", "Europe", 2);
  for (const auto& c : cases) {
    TempDir in, out;
    std::string in_path = report_harness::RealPath(in.path());
    report_harness::WriteFile(in.Join("export.txt"), export_bytes);
    report_harness::WriteFile(in.Join("earlier.trace"), "an earlier trace\n");
    ASSERT_EQ(symlink("export.txt", in.Join("link-to-export").c_str()), 0);
    ASSERT_EQ(symlink("nothing", in.Join("link-to-nothing").c_str()), 0);
    const std::vector<std::string> before = report_harness::ListDir(in.path());
    std::string trace = ReplaceAll(c.trace, "{in}", in_path);
    auto run = report_harness::RunReport("velmora", {in.Join("export.txt")}, out.path(),
                                         {.env = {{"REPORT_TRACE", trace}}});
    EXPECT_EQ(run.result.exit_status, 2) << c.name;
    EXPECT_EQ(run.result.err, "velmora: cannot create the trace file '" + trace + c.why + "\n")
        << c.name;
    EXPECT_TRUE(run.files.empty()) << c.name << " left " << report_harness::ListText(run.files);
    EXPECT_EQ(report_harness::ListDir(in.path()), before) << c.name;
    EXPECT_EQ(report_harness::ReadFile(in.Join("export.txt")), export_bytes) << c.name;
    EXPECT_EQ(report_harness::ReadFile(in.Join("earlier.trace")), "an earlier trace\n") << c.name;
  }
}

// A trace cut short (here by a file-size limit, SIGXFSZ ignored) fails the run at the
// call whose line could not be written, before the workbook is written.
TEST(MessagesTest, ATraceCutShortFailsTheRun) {
  if (report_harness::Run({"/bin/sh", "-c", "command -v prlimit"}).exit_status != 0)
    GTEST_SKIP() << "prlimit (util-linux) is not installed";
  TempDir in, out;
  std::string path = in.Join("export.txt");
  report_harness::WriteFile(path, SpendExport("Americas", "Europe", 3));
  std::string trace = out.Join("calls.trace");
  auto run = report_harness::Run(
      {"/bin/sh", "-c", "trap '' XFSZ; exec prlimit --fsize=16 -- \"$@\"", "sh",
       report_harness::ProgramPath("velmora"), path},
      {.env = {{"REPORT_OUTPUT_DIR", out.path()}, {"REPORT_OPEN", "0"}, {"REPORT_TRACE", trace}}});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "velmora: " + path +
                         ": Excel.Application.CreateObject (get): cannot write the trace file '" +
                         trace +
                         "': File too large; free some space for the trace, or name another "
                         "file in REPORT_TRACE\n");
  EXPECT_EQ(report_harness::ListDir(out.path()), std::vector<std::string>{"calls.trace"});
}

// Output the run cannot write fails it. A path that cannot be printed fails it after the
// workbook is written, and the message says where the finished workbook is.
TEST(MessagesTest, OutputThatCannotBeWrittenFailsTheRun) {
  TempDir in;
  std::string path = in.Join("export.txt");
  report_harness::WriteFile(path, SpendExport("Americas", "Europe", 3));
  const std::string not_printed =
      "', but its path cannot be printed on standard output: {why}; the workbook is complete; "
      "let standard output go to a terminal, a file or a program that reads it";
  struct {
    const char* name;
    std::vector<report_harness::EnvVar> env;
    report_harness::Stdout stdout_to;
    bool written;      // the workbook is left in the folder
    std::string want;  // {path} the export, {xlsx} the workbook
  } cases[] = {
      {"stdout on a full disk",
       {},
       report_harness::Stdout::kDevFull,
       true,
       "velmora: {path}: ExcelApp.Visible (set): the workbook is written as '{xlsx}" +
           ReplaceAll(not_printed, "{why}", "No space left on device")},
      {"stdout closed",
       {},
       report_harness::Stdout::kClosed,
       true,
       "velmora: {path}: ExcelApp.Visible (set): the workbook is written as '{xlsx}" +
           ReplaceAll(not_printed, "{why}", "Bad file descriptor")},
      {"stdout a pipe nobody reads",
       {},
       report_harness::Stdout::kPipeNobodyReads,
       true,
       "velmora: {path}: ExcelApp.Visible (set): the workbook is written as '{xlsx}" +
           ReplaceAll(not_printed, "{why}", "Broken pipe")},
  };
  for (const auto& c : cases) {
    TempDir out;
    std::string xlsx = report_harness::RealPath(out.path()) + "/export-velmora.xlsx";
    auto run = report_harness::RunReport("velmora", {path}, out.path(),
                                         {.env = c.env, .stdout_to = c.stdout_to});
    EXPECT_EQ(run.result.signal, 0) << c.name;
    EXPECT_EQ(run.result.exit_status, 1) << c.name;
    EXPECT_EQ(run.result.err, ReplaceAll(ReplaceAll(c.want, "{path}", path), "{xlsx}", xlsx) + "\n")
        << c.name;
    EXPECT_EQ(run.files, c.written ? std::vector<std::string>{"export-velmora.xlsx"}
                                   : std::vector<std::string>{})
        << c.name << " left " << report_harness::ListText(run.files);
  }
}

// An export of 545,000 distinct parts: the finished table (no part subtotals) would fit,
// but while the fields are added the part field shows its automatic subtotals, and the
// table laid out then needs more rows than a sheet holds. The refusal says so.
TEST(MessagesTest, TheSheetSizeRefusalNamesTheSubtotalsShownWhileFieldsAreAdded) {
  constexpr int kParts = 545000;
  std::string data = "Warehouse|Group|Part|Bin|Qty\n";
  data.reserve(static_cast<size_t>(kParts) * 16);
  for (int i = 0; i < kParts; ++i) data += "W|G|P" + std::to_string(i) + "|A|1\n";
  TempDir in, out;
  const std::string path = in.Join("parts.txt");
  report_harness::WriteFile(path, data);
  auto run = report_harness::RunReport("corvane", {path}, out.path());
  // Lines: 545,001 parts (one of them "(blank)", the empty rows of columns A:E), as many
  // part subtotals, two warehouse subtotals and the grand total, below two header rows.
  EXPECT_EQ(run.result.exit_status, 1);
  EXPECT_EQ(run.result.err,
            "corvane: " + path +
                ": DuplicatesField.Orientation (set): the pivot table \"Corvane\" would need "
                "1090007 rows and 4 columns, more than a sheet holds (1048576 by 16384); 545003 of "
                "the rows are subtotals: while its fields are added, each row field shows its "
                "automatic subtotals until its Subtotals are set\n");
  EXPECT_TRUE(run.files.empty()) << report_harness::ListText(run.files);
}

// A heading over two columns: the pivot table names the second column's field "G2", so
// each report takes column B for "G", as the application's would, and says so in one
// note; velmora's inner column items are then column B's.
TEST(MessagesTest, ARepeatedHeadingIsNotedAndNamesTheFirstColumn) {
  std::string data = "W|G|G|P|Q\n";
  for (int s = 1; s <= 3; ++s) {
    for (int r = 1; r <= 2; ++r) {
      const std::string n = std::to_string(r);
      data += "S" + std::to_string(s) + "|b" + n + "|c" + n + "|R" + n + "|1\n";
    }
  }
  for (const char* program : {"corvane", "velmora", "tessival", "orrindel"}) {
    TempDir in, out;
    const std::string path = in.Join("spend.txt");
    report_harness::WriteFile(path, data);
    auto run = report_harness::RunReport(program, {path}, out.path());
    ASSERT_EQ(run.result.exit_status, 0) << program << "\n" << run.result.Describe();
    EXPECT_EQ(run.result.err, std::string(program) +
                                  ": note: the heading \"G\" stands over columns B and C of the "
                                  "export, and a field named \"G\" is column B's (column C's "
                                  "is \"G2\")\n");
    if (std::string(program) == "velmora") {
      EXPECT_EQ(report_harness::Readback(run.result.OutLines().back(),
                                         {"worksheets/Sheet1/cells/B3/value"}),
                std::vector<std::string>{"\"b1\""});
    }
  }
}

}  // namespace
