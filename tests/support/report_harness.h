// Helpers for tests that run the report programs as a user would: start a program
// with arguments and environment, capture what it prints, look at what it left in its
// output folder, and read the written workbook back through LibreOffice and openpyxl.
//
// Failures of the harness itself (a program that cannot be started, LibreOffice that
// writes nothing) throw std::runtime_error with a message; GoogleTest reports an
// exception escaping a test body as that test's failure, message included.
#ifndef TESTS_SUPPORT_REPORT_HARNESS_H_
#define TESTS_SUPPORT_REPORT_HARNESS_H_

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace report_harness {

// The four report programs, by their executable names.
inline constexpr const char* kPrograms[] = {"corvane", "velmora", "tessival", "orrindel"};

// Where things are: the built programs, a file of the source tree by its path relative
// to the top, the test fixtures (tests/data), the test tools (tests/tools).
std::string ProgramPath(std::string_view program);
std::string SourcePath(std::string_view relative);
std::string TestDataPath(std::string_view name);
std::string ToolPath(std::string_view name);

// A fresh folder under TMPDIR (else /tmp), removed with everything in it on
// destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string Join(std::string_view name) const;

 private:
  std::string path_;
};

// One environment change: a value sets the variable, nullopt removes it.
struct EnvVar {
  std::string name;
  std::optional<std::string> value;
};

// Where the child's standard output goes.
enum class Stdout {
  kCaptured,         // a pipe the harness reads into RunResult::out
  kClosed,           // no file descriptor 1 at all
  kDevFull,          // /dev/full: every write fails with "No space left on device"
  kPipeNobodyReads,  // a pipe whose reading end is closed: writes fail with EPIPE
};

// Every member has a default, so that designated initializers may name only some:
// RunReport(program, args, out, {.env = {{"REPORT_TRACE", path}}}).
struct RunOptions {
  std::vector<EnvVar> env = {};  // applied over this process's environment, in order
  std::string cwd = {};          // working folder of the child; empty: this process's
  // Run as this user and group, with no supplementary groups (needs root).
  std::optional<uid_t> uid = {};
  std::optional<gid_t> gid = {};
  Stdout stdout_to = Stdout::kCaptured;
};

struct RunResult {
  int exit_status = -1;  // the exit status, -1 when a signal ended the child
  int signal = 0;        // the signal that ended it, 0 when it exited
  std::string out;       // everything on stdout
  std::string err;       // everything on stderr

  // Lines of stdout / stderr without their line ends.
  std::vector<std::string> OutLines() const;
  std::vector<std::string> ErrLines() const;
  // Status, stdout and stderr in a few lines, for assertion messages.
  std::string Describe() const;
};

// Runs argv[0] (a path, not looked up on PATH) with argv, stdin from /dev/null.
// No shell is involved: arguments reach the child exactly as given. A child still
// running after ten minutes is killed, so a hang cannot stall the suite.
RunResult Run(const std::vector<std::string>& argv, const RunOptions& options = {});

struct ReportRun {
  RunResult result;
  std::vector<std::string> files;  // names in the output folder afterwards, sorted
                                   // (none when the folder does not exist)
};

// Runs the report program `program` with `args`, writing into `out_dir`: sets
// REPORT_OUTPUT_DIR=out_dir (unless options.env sets it) and REPORT_OPEN=0, and removes
// REPORT_TRACE and REPORT_PIVOT unless options.env sets them. With REPORTS_KEEP_REPORTS
// set to a folder, a copy of the workbook of every successful run goes there, for the
// package checks (tests/tools/check_packages.py) that ctest runs after the suites.
ReportRun RunReport(std::string_view program, const std::vector<std::string>& args,
                    const std::string& out_dir, const RunOptions& options = {});

// The stem of an export's path ("a/b/spend.txt" -> "spend", ".name" -> ".name"), by the
// programs' own rule (engine::ExportStem), which names their reports and data sheets.
std::string StemOf(std::string_view path);
// `path` with symbolic links and "." / ".." resolved; `path` itself when it does not exist.
std::string RealPath(const std::string& path);

// Lines of `text` without their line ends ("\n" or "\r\n"); no line after a final one.
std::vector<std::string> SplitLines(const std::string& text);
// `text` with every character a regular expression gives a meaning escaped.
std::string RegexEscape(const std::string& text);
// "[a, b, c]", for assertion messages about lists of names.
std::string ListText(const std::vector<std::string>& items);

// Names in `dir` (hidden ones too, without "." and ".."), sorted.
std::vector<std::string> ListDir(const std::string& dir);
std::string ReadFile(const std::string& path);
// The counts a fault shim (tests/faults/) writes, "<kind> <count>" a line, by kind.
std::map<std::string, long> ReadCounts(const std::string& path);
void WriteFile(const std::string& path, std::string_view bytes);

// A table of text cells, row by row; rows may differ in length.
using Grid = std::vector<std::vector<std::string>>;

// Parses CSV as RFC 4180 has it: comma separators, fields optionally in double quotes
// with "" for a quote inside, CRLF or LF record ends (a final one optional). Throws on
// a quote left open or text after a closing quote.
Grid ParseCsv(std::string_view text);

// Reads a pipe-delimited export the way the programs are documented to: "|" separates,
// a field in double quotes may hold "|" ("" is a quote inside it), CRLF, LF or CR
// end a line, the bytes are UTF-8 after a byte-order mark, or when all of them are valid
// UTF-8 with a character beyond ASCII, and Windows-1252 otherwise. Returns the
// fields as UTF-8 text, without any number conversion.
Grid ReadExport(const std::string& path);

// Has LibreOffice save every sheet of `xlsx` as CSV (tests/tools/lo_csv.sh) and returns
// the parsed sheets by sheet name.
std::map<std::string, Grid> LibreOfficeSheets(const std::string& xlsx);

// Has LibreOffice print `xlsx` to PDF (tests/tools/lo_pdf_text.sh) and returns the text of
// each page, as pdftotext reads it, in page order.
std::vector<std::string> LibreOfficePdfPages(const std::string& xlsx);

// A row of text as LibreOffice prints it (tests/tools/lo_pdf_rows.py): its page (from 1),
// its background colour as RRGGBB or "none", and its words left to right.
struct PrintedRow {
  int page = 0;
  std::string fill;
  std::string text;
};
struct PrintedRows {
  std::string version;  // LibreOffice's, e.g. "25.2.3.2"
  std::vector<PrintedRow> rows;
};
// Has LibreOffice print `xlsx` to PDF and returns its rows of text with their fills.
PrintedRows LibreOfficePrintedRows(const std::string& xlsx);

// The worksheets of `xlsx` as other readers read them, each sheet's values from A1 as
// text (numbers in their shortest form, TRUE / FALSE, errors by their text, dates as
// serial numbers), by sheet name. Each throws when its reader fails on the file.
// openpyxl (tests/tools/readback.py --csv): the stored values, as written.
std::map<std::string, Grid> OpenpyxlSheets(const std::string& xlsx);
// Gnumeric's ssconvert; what it printed on stderr goes to `*messages`.
std::map<std::string, Grid> GnumericSheets(const std::string& xlsx, std::string* messages);
// ExcelJS under Node.js (tests/tools/exceljs_csv.js).
std::map<std::string, Grid> ExcelJsSheets(const std::string& xlsx);
// Why a reader cannot run here ("" when it can): "gnumeric" or "exceljs".
std::string ReaderMissing(std::string_view reader);

// Runs tests/tools/readback.py on `xlsx` with Debian's /usr/bin/python3 and returns one
// compact JSON text per path (see the script for the path syntax). Throws when openpyxl
// cannot load the file.
std::vector<std::string> Readback(const std::string& xlsx, const std::vector<std::string>& paths);

// Compares two grids cell by cell; a missing cell counts as empty, and two cells that
// both read as decimal numbers compare by value ("12.50" matches "12.5"). Returns ""
// when they match, else the first differences, one a line.
std::string CompareGrids(const Grid& expected, const Grid& actual);

}  // namespace report_harness

#endif  // TESTS_SUPPORT_REPORT_HARNESS_H_
