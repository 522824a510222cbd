// Exports that are empty, malformed, oversized or awkward, run through all four programs.
// Each run either writes the report it should (a well-formed workbook that openpyxl loads,
// with awkward values kept as texts) or fails with status 1 and one stderr line that
// names the program, the file and the failing call; either way it ends within a generous
// hang guard, is not ended by a signal, and leaves nothing but the finished report in the
// output folder (no temporary file).
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/report_harness.h"

namespace {

using report_harness::kPrograms;
using report_harness::RealPath;
using report_harness::ReportRun;
using report_harness::StemOf;
using report_harness::TempDir;

// A run that takes longer than this has hung. It is no speed target (those live in
// bench/): the million-line rows take tens of seconds in a sanitized Debug build on a
// busy two-core machine.
constexpr auto kHangGuard = std::chrono::seconds(300);

// A spend export the chart programs can plot: `suppliers` suppliers, each buying in four
// countries of each of two regions (the chart reads the first two regions' four
// countries each). Line ends are CRLF, as the exports come.
std::string SpendExport(const std::string& region1 = "Americas",
                        const std::string& region2 = "Europe", int suppliers = 4) {
  std::string out = "Supplier|Buyer|Country|Region|Total Cost\r\n";
  for (int s = 0; s < suppliers; ++s) {
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 4; ++c) {
        out += "S" + std::to_string(s) + "|B|C" + std::to_string(r) + std::to_string(c) + "|" +
               (r == 0 ? region1 : region2) + "|" + std::to_string(10 + s + c) + "\r\n";
      }
    }
  }
  return out;
}

// SpendExport with `line` (CRLF added) placed right after the heading line.
std::string WithLine(const std::string& line) {
  std::string body = SpendExport();
  return body.insert(body.find("\r\n") + 2, line + "\r\n");
}

std::string Repeat(const std::string& piece, size_t times, const std::string& between) {
  std::string out;
  out.reserve((piece.size() + between.size()) * times);
  for (size_t i = 0; i < times; ++i) out += (i ? between : "") + piece;
  return out;
}

// An export of exactly `lines` lines: the heading and copies of the spend rows.
std::string ExportOfLines(size_t lines) {
  std::string small = SpendExport();
  std::string heading = small.substr(0, small.find("\r\n") + 2);
  std::string rows = small.substr(heading.size());
  std::vector<std::string> row_list;
  for (size_t at = 0; at < rows.size();) {
    size_t end = rows.find("\r\n", at) + 2;
    row_list.push_back(rows.substr(at, end - at));
    at = end;
  }
  std::string out = heading;
  out.reserve(lines * 24);
  for (size_t i = 1; i < lines; ++i) out += row_list[i % row_list.size()];
  return out;
}

// The values that a general-format import would otherwise turn into numbers, dates or
// formulas; in double quotes they must stay texts.
const std::vector<std::string> kTextLikeValues = {
    "00123", "1234567890123456", "1-2", "SEPT2", "=1+1", "@x", "+A", "-B"};

// Quoted in the Buyer column (no report groups by it), one a line after the heading.
std::string TextLikeExport() {
  std::string body = SpendExport();
  std::string lines;
  for (const std::string& v : kTextLikeValues) lines += "S0|\"" + v + "\"|C00|Americas|1\r\n";
  return body.insert(body.find("\r\n") + 2, lines);
}

// Where TextLikeExport puts them: B2, B3 ..., each a text cell ("s") holding the value.
std::vector<std::pair<std::string, std::string>> TextLikeReadback() {
  std::vector<std::pair<std::string, std::string>> paths;
  for (size_t i = 0; i < kTextLikeValues.size(); ++i) {
    std::string cell = "worksheets/DATA/cells/B" + std::to_string(i + 2);
    paths.push_back({cell + "/value", "\"" + kTextLikeValues[i] + "\""});
    paths.push_back({cell + "/type", "\"s\""});
  }
  return paths;
}

// Windows-1252 bytes 0x80 to 0x9F, the five unassigned ones (81 8D 8F 90 9D) among them,
// and the UTF-8 text the import makes of them.
std::string Cp1252HighBytes() {
  std::string out;
  for (int b = 0x80; b < 0xA0; ++b) out += static_cast<char>(b);
  return out;
}
const char kCp1252HighUtf8[] =
    "\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u008D\u017D"
    "\u008F\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u009D"
    "\u017E\u0178";

// nullptr: the program writes its report. Otherwise the run fails and its stderr line
// holds this text.
using Expect = std::array<const char*, 4>;  // in kPrograms order
constexpr const char* kReport = nullptr;
Expect All(const char* e) { return {e, e, e, e}; }
// corvane and tessival make no chart; velmora and orrindel do.
Expect ChartsOnly(const char* e) { return {kReport, e, kReport, e}; }

struct Case {
  std::string name;
  std::function<std::string()> bytes;  // built when the row runs; big ones are cached
  Expect expect;
  std::string file_name = "export.txt";
  // Readback paths checked where a report is written, with the JSON value each must give.
  // DATA stands for the data sheet's name.
  std::vector<std::pair<std::string, std::string>> readback = {};
  // The sheet names (readback's "sheets") of velmora's and orrindel's report, in place of
  // any "sheets" entry of `readback`.
  std::string chart_program_sheets = "";
  // The one note a written report prints on stderr, after "<program>: ".
  std::string note = "";
};

const char kNoHeading[] = "is empty: every column of the source needs a heading";
const char kNoDataLines[] = "the export has no data lines";
const char kNoBlankItem[] =
    "has no item \"(blank)\" (the column has no empty cell); a sheet holds 1,048,576 lines "
    "including the headings, and the export fills them all: keep it to at most 1,048,575 lines";
const char kLooksTabSeparated[] =
    "line 1 holds no \"|\"; it looks tab-separated; the export must be \"|\"-delimited";

// SpendExport under the headings `headings`.
std::string WithHeadings(const std::string& headings) {
  std::string body = SpendExport();
  return headings + body.substr(body.find("\r\n"));
}

// SpendExport with every "|" replaced by `separator`.
std::string SeparatedBy(char separator) {
  std::string body = SpendExport();
  std::replace(body.begin(), body.end(), '|', separator);
  return body;
}

// 16,384 characters beyond U+FFFF: 32,768 UTF-16 units, one more than a cell holds.
std::string EmojiField() { return Repeat("\xF0\x9F\x98\x80", 16384, ""); }

// Kept for the run: the big exports are built once.
const std::string& BigExport(size_t lines) {
  static std::map<size_t, std::string> cache;
  auto it = cache.find(lines);
  if (it == cache.end()) it = cache.emplace(lines, ExportOfLines(lines)).first;
  return it->second;
}

std::vector<Case> Cases() {
  std::vector<Case> cases = {
      {"empty file", [] { return std::string(); }, All(kNoHeading)},
      {"byte-order mark only", [] { return std::string("\xEF\xBB\xBF"); }, All(kNoHeading)},
      {"line ends only", [] { return std::string("\r\n\n\r\r\n"); }, All(kNoHeading)},
      // The import names the cause, not the pivot table's "(blank)" item or the chart's
      // missing series that would follow from it.
      {"heading line only",
       [] { return std::string("Supplier|Buyer|Country|Region|Total Cost\r\n"); },
       All(kNoDataLines)},
      {"heading line and empty lines",
       [] { return std::string("Supplier|Buyer|Country|Region|Total Cost\r\n\r\n\n"); },
       All(kNoDataLines)},
      {"a tab-separated export", [] { return SeparatedBy('\t'); }, All(kLooksTabSeparated)},
      {"a semicolon-separated export", [] { return SeparatedBy(';'); },
       All("line 1 holds no \"|\"; it looks semicolon-separated")},
      {"a comma-separated export", [] { return SeparatedBy(','); },
       All("line 1 holds no \"|\"; it looks comma-separated")},
      {"short rows", [] { return WithLine("S9|B") + "S8|B|C00\r\n"; }, All(kReport)},
      {"fewer than five columns", [] { return std::string("A|B|C\r\n1|2|3\r\n"); },
       All("the field name in cell D1 is empty")},
      {"an empty heading",
       [] {
         std::string body = SpendExport();
         return body.replace(0, 8, "");  // "|Buyer|..."
       },
       All("the field name in cell A1 is empty")},
      {"duplicate headings",
       [] {
         std::string body = SpendExport();
         return body.replace(body.find("Buyer"), 5, "Supplier");
       },
       All(kReport),
       "export.txt",
       {},
       "",
       "note: the heading \"Supplier\" stands over columns A and B of the export, and a field "
       "named \"Supplier\" is column A's (column B's is \"Supplier2\")"},
      {"binary garbage",
       [] {
         std::string out;
         for (int i = 0; i < 4096; ++i) out += static_cast<char>((i * 131 + 7) % 256);
         return out;
       },
       All("the field name in cell B1 is empty")},
      {"NUL bytes in a field",
       [] { return WithLine(std::string("S0|B\0x|C00|Americas|1", 20)); },
       All(kReport),
       "export.txt",
       {{"worksheets/DATA/cells/B2/value", "\"B_x0000_x\""}}},
      {"invalid UTF-8 after a byte-order mark",
       [] { return "\xEF\xBB\xBF" + WithLine("S0|B\xC3\x28|C00|Americas|1"); },
       All(kReport),
       "export.txt",
       // A byte that belongs to no UTF-8 sequence is read as Windows-1252.
       {{"worksheets/DATA/cells/B2/value", "\"B\u00C3(\""}}},
      {"UTF-8 without a byte-order mark",
       [] {
         return WithLine(
             "S0|Montr\xC3\xA9"
             "al \xE2\x82\xAC|C00|Americas|1");
       },
       All(kReport),
       "export.txt",
       {{"worksheets/DATA/cells/B2/value", "\"Montr\u00E9al \u20AC\""}}},
      {"Windows-1252 bytes 0x80-0x9F",
       [] { return WithLine("S0|" + Cp1252HighBytes() + "|C00|Americas|1"); },
       All(kReport),
       "export.txt",
       {{"worksheets/DATA/cells/B2/value", std::string("\"") + kCp1252HighUtf8 + "\""}}},
      // An end-of-file mark of old editors is an ordinary character: it makes one more row.
      {"0x1A at the end",
       [] { return SpendExport() + "\x1A"; },
       All(kReport),
       "export.txt",
       {{"worksheets/DATA/cells/A34/value", "\"_x001A_\""}}},
      {"an unterminated quote", [] { return WithLine("\"S0|B|C00|Americas|1"); },
       All("line 2, field 1: a quoted field is not closed")},
      {"text after a closing quote (\"ab\"c)",
       [] { return WithLine("S0|\"ab\"c|C00|Americas|1"); },
       All(kReport),
       "export.txt",
       {{"worksheets/DATA/cells/B2/value", "\"abc\""}}},
      {"quoted separators and line breaks",
       [] { return WithLine("S0|\"a|b\r\nc\nd\"|C00|Americas|1"); },
       All(kReport),
       "export.txt",
       {{"worksheets/DATA/cells/B2/value", "\"a|b_x000D_\\nc\\nd\""},
        {"worksheets/DATA/cells/A3/value", "\"S0\""}}},
      {"mixed line ends",
       [] {
         std::string body = SpendExport();
         std::string out;
         int n = 0;
         for (size_t at = 0; at < body.size();) {
           size_t end = body.find("\r\n", at);
           out += body.substr(at, end - at) + (n++ % 3 == 0 ? "\r\n" : n % 3 == 1 ? "\n" : "\r");
           at = end + 2;
         }
         return out;
       },
       All(kReport),
       "export.txt",
       {{"worksheets/DATA/cells/A33/value", "\"S3\""}},
       "[\"Americas Vs. Europe\", \"Sheet1\", \"export\"]"},
      {"a field of 32,767 characters",
       [] { return WithLine("S0|" + std::string(32767, 'x') + "|C00|Americas|1"); }, All(kReport)},
      {"a field of 32,768 characters",
       [] { return WithLine("S0|" + std::string(32768, 'x') + "|C00|Americas|1"); },
       All("line 2, field 2: a field has 32768 characters, more than the 32767 a cell holds")},
      {"16,384 emoji in a field", [] { return WithLine("S0|" + EmojiField() + "|C00|Americas|1"); },
       All("line 2, field 2: a field has 16384 characters that count as 32768")},
      {"16,383 emoji in a field",
       [] { return WithLine("S0|" + EmojiField().substr(4) + "|C00|Americas|1"); },
       All(kReport),
       "export.txt",
       {{"worksheets/DATA/cells/B2/value", "\"" + EmojiField().substr(4) + "\""}}},
      {"a line over 2 MiB",
       [] { return WithLine("S0|B|C00|Americas|1|" + Repeat(std::string(30000, 'y'), 72, "|")); },
       All(kReport)},
      // A sheet of 1,048,576 rows is full: the source columns A:E then hold no empty cell,
      // so there is no "(blank)" item for corvane, velmora and tessival to hide, and the
      // application refuses PivotItems("(blank)") for them.
      {"1,048,576 lines",
       [] { return BigExport(1048576); },
       {kNoBlankItem, kNoBlankItem, kNoBlankItem, kReport}},
      // One limit in both messages, and advice that works for all four programs.
      {"1,048,577 lines", [] { return BigExport(1048577); },
       All("line 1048577, field 1: the file has more than 1,048,576 lines, and a sheet holds "
           "1,048,576 lines including the headings; split the export into files of at most "
           "1,048,575 lines")},
      {"16,384 fields", [] { return WithLine("S0|B|C00|Americas|1|" + Repeat("f", 16379, "|")); },
       All(kReport)},
      {"16,385 fields", [] { return WithLine("S0|B|C00|Americas|1|" + Repeat("f", 16380, "|")); },
       All("line 2, field 16385: a line has more than 16384 fields")},
      {"numbers, dates and formulas in quotes stay texts", TextLikeExport, All(kReport),
       "export.txt", TextLikeReadback()},
      // The chart sheet is named "<first region> Vs. <second region>".
      {"a chart name over 31 characters: a long region",
       [] { return SpendExport(std::string(32, 'A'), "B"); },
       ChartsOnly("it is 38 characters long, and a sheet name holds at most 31")},
      {"a chart name over 31 characters: two regions together",
       [] { return SpendExport("Americas-Northern-Region", "Europe"); },
       ChartsOnly("it is 35 characters long, and a sheet name holds at most 31")},
      {"a chart name of exactly 31 characters",
       [] { return SpendExport("Americas-Northern-Re", "Europe"); },
       All(kReport),
       "export.txt",
       {},
       "[\"Americas-Northern-Re Vs. Europe\", \"Sheet1\", \"export\"]"},
      // An error value has no text: as a heading, or as an outer item that names the chart
      // sheet, the run ends at the step that reads it, naming the cell.
      {"#N/A as the first heading",
       [] { return WithHeadings("#N/A|Buyer|Country|Region|Total Cost"); },
       All("DataSheet.Cells(1,1).Value (get): cell A1 holds the error value #N/A, which has no "
           "text, and the report needs its text as the heading of the export's first column, "
           "the name of its pivot field; give that column a heading of text or a number in the "
           "export's first line")},
      {"#REF! as the fourth heading",
       [] { return WithHeadings("Supplier|Buyer|Country|#REF!|Total Cost"); },
       All("DataSheet.Cells(1,4).Value (get): cell D1 holds the error value #REF!, which has no "
           "text, and the report needs its text as the heading of the export's fourth column")},
      {"#N/A as the fifth heading",
       [] { return WithHeadings("Supplier|Buyer|Country|Region|#N/A"); },
       All("DataSheet.Cells(1,5).Value (get): cell E1 holds the error value #N/A, which has no "
           "text, and the report needs its text as the heading of the export's fifth column")},
      {"#REF! as an outer column item", [] { return SpendExport("Americas", "#REF!"); },
       ChartsOnly("PivotSheet.Cells(2,7).Value (get): cell G2 holds the error value #REF!, which "
                  "has no text, and the report needs its text as an item of the export's fourth "
                  "column, which the chart sheet is named after; change that item in the "
                  "export")},
      // A region's subtotal is labelled "<region> Total" in one cell, which the subtotals
      // make when the data field comes. Corvane and tessival group by the fourth column
      // innermost, with no subtotals.
      {"a region of 32,767 characters", [] { return SpendExport(std::string(32767, 'A'), "B"); },
       ChartsOnly("CostField.Orientation (set): the subtotal of the item "
                  "\"AAAAAAAAAAAAAAAAAAAA...\" (32767 characters) of the field \"Region\" would "
                  "be labelled \"<item> Total\" in one cell, 32773 characters, more than the "
                  "32767 a cell holds")},
      // Counted in UTF-16 units, as the application counts: an emoji counts twice.
      {"a chart name of 32 units: 13 emoji and \" Vs. B\"",
       [] { return SpendExport(Repeat("\xF0\x9F\x98\x80", 13, ""), "B"); },
       ChartsOnly("it has 19 characters that count as 32 (a character beyond U+FFFF, such as "
                  "an emoji, counts twice), and a sheet name holds at most 31")},
      {"a chart name of 31 units: 12 emoji and \" Vs. AB\"",
       [] { return SpendExport(Repeat("\xF0\x9F\x98\x80", 12, ""), "AB"); },
       All(kReport),
       "export.txt",
       {},
       "[\"" + Repeat("\xF0\x9F\x98\x80", 12, "") + " Vs. AB\", \"Sheet1\", \"export\"]"},
      // The data sheet is named after the file: cut to 31 units, control characters as
      // "_", and "History", the application's own name, as "History_".
      {"a file name of 20 emoji",
       [] { return SpendExport(); },
       All(kReport),
       Repeat("\xF0\x9F\x98\x80", 20, "") + ".txt",
       {{"sheets", "[\"Sheet1\", \"" + Repeat("\xF0\x9F\x98\x80", 15, "") + "\"]"}},
       "[\"Americas Vs. Europe\", \"Sheet1\", \"" + Repeat("\xF0\x9F\x98\x80", 15, "") + "\"]"},
      {"control characters in the file name",
       [] { return SpendExport(); },
       All(kReport),
       "a\x01"
       "b\x1F"
       "c\x7F"
       "d.txt",
       {{"sheets", "[\"Sheet1\", \"a_b_c_d\"]"}},
       "[\"Americas Vs. Europe\", \"Sheet1\", \"a_b_c_d\"]"},
      {"an export named History",
       [] { return SpendExport(); },
       All(kReport),
       "History.txt",
       {{"sheets", "[\"Sheet1\", \"History_\"]"}},
       "[\"Americas Vs. Europe\", \"Sheet1\", \"History_\"]"},
      {"a region holding /", [] { return SpendExport("A/B", "C"); },
       ChartsOnly("\"A/B Vs. C\": a sheet name cannot hold the character /")},
      {"a region holding :", [] { return SpendExport("A:B", "C"); },
       ChartsOnly("\"A:B Vs. C\": a sheet name cannot hold the character :")},
      {"a region starting with an apostrophe", [] { return SpendExport("'Alpha", "Beta"); },
       ChartsOnly("a sheet name cannot begin or end with an apostrophe")},
      {"a region ending with an apostrophe", [] { return SpendExport("Alpha", "Beta'"); },
       ChartsOnly("a sheet name cannot begin or end with an apostrophe")},
      // velmora plots three suppliers' rows and orrindel four, from fixed cells. Sheet
      // rows that hold nothing at the source's end make no series, so too few suppliers
      // leave the chart short of a series it names. orrindel keeps the "(blank)" supplier
      // and the grand total, which fill its rows: two suppliers give S0, S1, "(blank)" and
      // "Grand Total", three give S0, S1, S2 and "(blank)", an item without values.
      {"two suppliers",
       [] { return SpendExport("Americas", "Europe", 2); },
       {kReport, "the chart has 2 series; there is no series 3", kReport, kReport},
       "export.txt",
       {},
       "[\"Americas Vs. Europe\", \"Sheet1\", \"export\"]"},
      {"three suppliers",
       [] { return SpendExport("Americas", "Europe", 3); },
       {kReport, kReport, kReport, kReport},
       "export.txt",
       {},
       "[\"Americas Vs. Europe\", \"Sheet1\", \"export\"]"},
      // The data sheet takes the name "Sheet1", so the pivot table goes to "Sheet2", and
      // the chart programs, whose steps read their chart's labels from "Sheet1", chart the
      // pivot sheet's own cells instead.
      {"a file named Sheet1.txt",
       [] { return SpendExport(); },
       All(kReport),
       "Sheet1.txt",
       {{"sheets", "[\"Sheet2\", \"Sheet1\"]"}},
       "[\"Americas Vs. Europe\", \"Sheet2\", \"Sheet1\"]"},
  };
  return cases;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Every entry of `xlsx`, as `unzip -Z1` lists them, must be well-formed XML (xmllint).
// Returns "" when they are, else what was wrong.
std::string MalformedEntries(const std::string& xlsx) {
  static const char kScript[] = R"(
set -u
f=$1
d=$(mktemp -d "${TMPDIR:-/tmp}/entries.XXXXXX") || exit 3
trap 'rm -rf "$d"' EXIT
unzip -Z1 "$f" >"$d/.list" || { echo "unzip cannot list $f"; exit 1; }
[ -s "$d/.list" ] || { echo "no entries in $f"; exit 1; }
unzip -qq "$f" -d "$d/x" || { echo "unzip cannot extract $f"; exit 1; }
cd "$d/x" && tr '\n' '\0' <"$d/.list" | xargs -0 xmllint --noout --huge 2>&1
)";
  report_harness::RunResult r = report_harness::Run({"/bin/sh", "-c", kScript, "sh", xlsx});
  return r.exit_status == 0 ? "" : r.Describe();
}

// Loads each workbook with openpyxl, in one interpreter; those of over 32 MiB unpacked (the
// million-row sheet) in read-only mode, which parses the workbook, its styles and strings
// but leaves the sheets' rows unread: loading a million rows whole takes minutes.
// Returns one line per workbook: "ok" or the reason it did not load.
std::vector<std::string> OpenpyxlLoads(const std::vector<std::string>& files) {
  static const char kScript[] = R"(
import sys, zipfile, openpyxl
for path in sys.argv[1:]:
    try:
        big = sum(i.file_size for i in zipfile.ZipFile(path).infolist()) > 32 * 1024 * 1024
        openpyxl.load_workbook(path, read_only=big).sheetnames
        print("ok")
    except Exception as error:
        print("%s: %s" % (type(error).__name__, error).replace("\n", " "))
)";
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", kScript};
  argv.insert(argv.end(), files.begin(), files.end());
  report_harness::RunResult r = report_harness::Run(argv);
  std::vector<std::string> lines = r.OutLines();
  lines.resize(files.size(), "no answer: " + r.err);
  return lines;
}

// One row run by one program, and what became of it.
struct Outcome {
  std::string row;  // "program, case", for messages
  ReportRun run;
  std::string xlsx;  // the report's path, "" when none was expected
  const Case* c = nullptr;
  std::string program;
};

// The checks every run gets: status, the one stderr line, the folder's contents, time.
Outcome RunCase(const Case& c, const std::string& program, size_t program_index,
                const std::string& input_dir) {
  Outcome o{program + ", " + c.name, {}, "", &c, program};
  std::string path = input_dir + "/" + c.file_name;
  TempDir out;
  auto start = std::chrono::steady_clock::now();
  o.run = report_harness::RunReport(program, {path}, out.path());
  auto took = std::chrono::steady_clock::now() - start;
  const report_harness::RunResult& r = o.run.result;
  const std::string& row = o.row;
  EXPECT_LT(took, kHangGuard) << row;
  EXPECT_EQ(r.signal, 0) << row << ": ended by a signal\n" << r.Describe();
  const char* error = c.expect[program_index];
  std::vector<std::string> err_lines = r.ErrLines();
  if (error == kReport) {
    std::string name = StemOf(c.file_name) + "-" + program + ".xlsx";
    EXPECT_EQ(r.exit_status, 0) << row << "\n" << r.Describe().substr(0, 2000);
    EXPECT_EQ(o.run.files, std::vector<std::string>{name})
        << row << " left " << report_harness::ListText(o.run.files);
    std::vector<std::string> out_lines = r.OutLines();
    EXPECT_TRUE(!out_lines.empty() && out_lines.back() == RealPath(out.path()) + "/" + name)
        << row << "\n"
        << r.out;
    EXPECT_EQ(r.err, c.note.empty() ? "" : program + ": " + c.note + "\n") << row;
    if (r.exit_status == 0 && o.run.files == std::vector<std::string>{name}) {
      // Kept out of `out`, which goes when this function returns.
      o.xlsx = input_dir + "/" + name;
      report_harness::WriteFile(o.xlsx, report_harness::ReadFile(out.Join(name)));
    }
  } else {
    EXPECT_EQ(r.exit_status, 1) << row << "\n" << r.Describe().substr(0, 2000);
    EXPECT_EQ(r.out, "") << row;
    EXPECT_EQ(o.run.files, std::vector<std::string>{})
        << row << " left " << report_harness::ListText(o.run.files);
    EXPECT_EQ(err_lines.size(), 1u) << row << "\n" << r.Describe().substr(0, 2000);
    EXPECT_TRUE(r.err.ends_with("\n")) << row;
    std::string line = err_lines.empty() ? "" : err_lines[0];
    std::regex form("^" + report_harness::RegexEscape(program + ": " + path + ": ") +
                    R"(\S+ \([^)]+\): .+$)");
    EXPECT_TRUE(std::regex_match(line, form)) << row << "\n" << line.substr(0, 500);
    EXPECT_NE(line.find(error), std::string::npos) << row << ": expected \"" << error << "\" in\n"
                                                   << line.substr(0, 500);
  }
  return o;
}

// Runs task(0) ... task(n - 1) on a few threads: the checks are child processes, and the
// machine has cores to spare for them. An exception is kept as the task's failure.
void ForEachParallel(size_t n, const std::function<void(size_t)>& task,
                     std::vector<std::string>* failures) {
  failures->assign(n, "");
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (size_t t = 0; t < std::min<size_t>(n, 8); ++t) {
    pool.emplace_back([&] {
      for (size_t i; (i = next++) < n;) {
        try {
          task(i);
        } catch (const std::exception& e) {
          (*failures)[i] = e.what();
        }
      }
    });
  }
  for (std::thread& thread : pool) thread.join();
}

// What the checks of a written workbook found.
struct Findings {
  std::string malformed;                          // MalformedEntries
  std::string loads;                              // OpenpyxlLoads' line
  std::vector<std::string> paths, expected, got;  // readback
};

// The readback paths of a row's report and the answers they must give.
void ReadbackPaths(const Outcome& o, Findings* f) {
  bool chart_sheets =
      (o.program == "velmora" || o.program == "orrindel") && !o.c->chart_program_sheets.empty();
  for (const auto& [path, value] : o.c->readback) {
    if (chart_sheets && path == "sheets") continue;
    f->paths.push_back(ReplaceAll(path, "DATA", StemOf(o.c->file_name)));
    f->expected.push_back(value);
  }
  if (chart_sheets) {
    f->paths.push_back("sheets");
    f->expected.push_back(o.c->chart_program_sheets);
  }
}

TEST(BadInput, EveryProgramWritesTheReportOrFailsCleanly) {
  std::vector<Case> cases = Cases();
  TempDir inputs;
  std::vector<std::string> dirs;
  for (const Case& c : cases) {
    dirs.push_back(inputs.Join(std::to_string(dirs.size())));
    ASSERT_EQ(mkdir(dirs.back().c_str(), 0755), 0);
    report_harness::WriteFile(dirs.back() + "/" + c.file_name, c.bytes());
  }
  // Every row by every program; the rows' own checks are made as each run ends.
  const size_t programs = std::size(kPrograms);
  std::vector<Outcome> outcomes(cases.size() * programs);
  std::vector<std::string> failures;
  ForEachParallel(
      outcomes.size(),
      [&](size_t i) {
        size_t c = i / programs, p = i % programs;
        outcomes[i] = RunCase(cases[c], kPrograms[p], p, dirs[c]);
      },
      &failures);
  for (size_t i = 0; i < failures.size(); ++i) EXPECT_EQ(failures[i], "") << outcomes[i].row;

  std::vector<const Outcome*> written;
  for (const Outcome& o : outcomes) {
    if (!o.xlsx.empty()) written.push_back(&o);
  }
  // Each workbook's entries through xmllint, and its readback paths; openpyxl loads them a
  // handful to an interpreter.
  std::vector<Findings> findings(written.size());
  constexpr size_t kPerInterpreter = 6;
  size_t batches = (written.size() + kPerInterpreter - 1) / kPerInterpreter;
  ForEachParallel(
      written.size() + batches,
      [&](size_t i) {
        if (i >= written.size()) {
          size_t first = (i - written.size()) * kPerInterpreter;
          size_t last = std::min(first + kPerInterpreter, written.size());
          std::vector<std::string> files;
          for (size_t k = first; k < last; ++k) files.push_back(written[k]->xlsx);
          std::vector<std::string> loads = OpenpyxlLoads(files);
          for (size_t k = first; k < last; ++k) findings[k].loads = loads[k - first];
          return;
        }
        Findings& f = findings[i];
        f.malformed = MalformedEntries(written[i]->xlsx);
        ReadbackPaths(*written[i], &f);
        if (!f.paths.empty()) f.got = report_harness::Readback(written[i]->xlsx, f.paths);
      },
      &failures);
  for (size_t i = 0; i < written.size(); ++i) {
    const std::string& row = written[i]->row;
    const Findings& f = findings[i];
    EXPECT_EQ(failures[i], "") << row;
    EXPECT_EQ(f.malformed, "") << row;
    EXPECT_EQ(f.loads, "ok") << row << ": openpyxl cannot load the workbook";
    if (!failures[i].empty()) continue;
    ASSERT_EQ(f.got.size(), f.paths.size()) << row;
    for (size_t k = 0; k < f.paths.size(); ++k) {
      EXPECT_EQ(f.got[k], f.expected[k]) << row << ": " << f.paths[k];
    }
  }
  for (size_t i = written.size(); i < failures.size(); ++i) {
    EXPECT_EQ(failures[i], "") << "openpyxl batch " << i - written.size();
  }
}

// A cell of a grid, 0-based, and the text it must hold.
struct CellText {
  size_t row, column;
  std::string text;
};

// LibreOffice saves a line end inside a cell as LF alone.
report_harness::Grid WithLfLineEnds(report_harness::Grid grid) {
  for (auto& line : grid) {
    for (std::string& cell : line) cell = ReplaceAll(cell, "\r\n", "\n");
  }
  return grid;
}

// LibreOffice takes seconds a workbook, so it reads back a subset: a row of each kind of
// awkward content, spread over the four programs. Its data sheet must hold the export cell
// for cell as report_harness::ReadExport reads it, and the quoted values the very texts.
TEST(BadInputLibreOffice, ARepresentativeSubsetOpensInLibreOffice) {
  std::vector<CellText> text_like;
  for (size_t i = 0; i < kTextLikeValues.size(); ++i)
    text_like.push_back({i + 1, 1, kTextLikeValues[i]});
  const struct {
    const char* name;
    const char* program;
    // Cells checked exactly, and taken in place of ReadExport's reading: CompareGrids
    // matches "00123" with 123, and ReadExport keeps bytes that are not UTF-8 after a
    // byte-order mark as they are, where the import reads each as Windows-1252.
    std::vector<CellText> cells;
  } kSubset[] = {
      {"numbers, dates and formulas in quotes stay texts", "corvane", text_like},
      {"numbers, dates and formulas in quotes stay texts", "velmora", text_like},
      {"Windows-1252 bytes 0x80-0x9F", "tessival", {{1, 1, kCp1252HighUtf8}}},
      {"invalid UTF-8 after a byte-order mark", "orrindel", {{1, 1, "B\u00C3("}}},
      {"UTF-8 without a byte-order mark", "velmora", {{1, 1, "Montr\u00E9al \u20AC"}}},
      {"quoted separators and line breaks", "orrindel", {{1, 1, "a|b\nc\nd"}}},
      {"0x1A at the end", "velmora", {{33, 0, "\x1A"}}},
      {"text after a closing quote (\"ab\"c)", "tessival", {{1, 1, "abc"}}},
      {"a field of 32,767 characters", "corvane", {{1, 1, std::string(32767, 'x')}}},
      {"16,384 fields", "orrindel", {{1, 16383, "f"}}},
      {"a file named Sheet1.txt", "velmora", {}},
  };
  std::vector<Case> cases = Cases();
  TempDir inputs;
  struct Job {
    const Case* c;
    std::string program, export_path;
    Outcome outcome;
    std::map<std::string, report_harness::Grid> sheets;
  };
  std::vector<Job> jobs;
  for (const auto& s : kSubset) {
    auto c =
        std::find_if(cases.begin(), cases.end(), [&](const Case& k) { return k.name == s.name; });
    ASSERT_NE(c, cases.end()) << s.name;
    std::string dir = inputs.Join(std::to_string(jobs.size()));
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    std::string export_path = dir + "/" + c->file_name;
    report_harness::WriteFile(export_path, c->bytes());
    jobs.push_back({&*c, s.program, export_path, {}, {}});
  }
  std::vector<std::string> failures;
  ForEachParallel(
      jobs.size(),
      [&](size_t i) {
        Job& job = jobs[i];
        size_t index = std::find(std::begin(kPrograms), std::end(kPrograms), job.program) -
                       std::begin(kPrograms);
        std::string dir = job.export_path.substr(0, job.export_path.rfind('/'));
        job.outcome = RunCase(*job.c, job.program, index, dir);
        if (!job.outcome.xlsx.empty())
          job.sheets = report_harness::LibreOfficeSheets(job.outcome.xlsx);
      },
      &failures);
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    std::string row = job.program + ", " + job.c->name + ", LibreOffice";
    EXPECT_EQ(failures[i], "") << row;
    if (job.outcome.xlsx.empty() || !failures[i].empty()) continue;  // RunCase has said why
    std::string stem = StemOf(job.c->file_name);
    auto data = job.sheets.find(stem);
    ASSERT_NE(data, job.sheets.end()) << row << ": no data sheet " << stem;
    report_harness::Grid expected = report_harness::ReadExport(job.export_path);
    for (const CellText& cell : kSubset[i].cells) {
      ASSERT_GT(expected.size(), cell.row) << row;
      ASSERT_GT(expected[cell.row].size(), cell.column) << row;
      expected[cell.row][cell.column] = cell.text;
      const report_harness::Grid& got = data->second;
      bool there = got.size() > cell.row && got[cell.row].size() > cell.column;
      EXPECT_TRUE(there && got[cell.row][cell.column] == cell.text)
          << row << ": cell " << cell.row + 1 << "," << cell.column + 1 << " is \""
          << (there ? got[cell.row][cell.column].substr(0, 200) : "(none)") << "\"";
    }
    EXPECT_EQ(report_harness::CompareGrids(WithLfLineEnds(expected), WithLfLineEnds(data->second))
                  .substr(0, 2000),
              "")
        << row;
  }
}

}  // namespace
