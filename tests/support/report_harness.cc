/*
 * Runs report programs and outside spreadsheet readers as child processes and turns what they
 * write into values that tests can compare. Run does the process work: RunReport and the functions
 * for LibreOffice, openpyxl, Gnumeric and ExcelJS build an argument list, hand it to Run, and
 * parse either its captured output or the files left in a TempDir. ParseCsv and ReadExport both
 * produce Grids, and CompareGrids reduces two Grids to a text of differences that is empty when
 * they match. A program that cannot be started raises an exception, while its own exit status or
 * signal comes back in RunResult for the caller to judge.
 */
#include "tests/support/report_harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "engine/file_name.h"

extern char** environ;

namespace report_harness {

namespace {

// The message uses errno as it stands at the call, so throw this straight after the failing call,
// before anything else can change it.
std::runtime_error SystemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// The environment for a child: this process's, with the changes applied in order.
std::vector<std::string> ChildEnvironment(const std::vector<EnvVar>& changes) {
  std::vector<std::string> env;
  for (char** p = environ; *p; ++p) env.emplace_back(*p);
  for (const EnvVar& change : changes) {
    std::string prefix = change.name + "=";
    // Old entries go before the new one is added, so a name appears once. The "=" in the prefix
    // keeps a change to PATH from removing PATHEXT. A change without a value stops here and so
    // unsets the variable.
    std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(prefix); });
    if (change.value) env.push_back(prefix + *change.value);
  }
  return env;
}

// Builds the null-terminated pointer array that execve expects. The pointers lead into the
// strings' own buffers, so the vector passed in must outlive the result and stay unmodified while
// it is used.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  // Zero tells nftw to go on, so one entry that cannot be removed does not end the walk.
  return 0;
}

// Appends the UTF-8 encoding of `code` to `out`.
void AppendUtf8(char32_t code, std::string& out) {
  // Covers codes up to 0xFFFF, which is all that Cp1252ToUtf8 passes. For example 0xE9 takes the
  // two-byte branch and gives C3 A9, and 0x20AC takes the three-byte branch and gives E2 82 AC.
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Windows-1252 bytes 0x80 to 0x9F; the five unassigned ones map to the C1 control of the
// same number, as Windows' own conversion does. Every other byte is its Latin-1 letter.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could be negative and miss
    // the table's range test.
    unsigned char b = static_cast<unsigned char>(c);
    AppendUtf8(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b, out);
  }
  return out;
}

// The pattern must match the whole text before strtod runs, because strtod alone would also take
// hexadecimal, "inf", leading spaces or a number followed by other text. The value is written only
// when the result is true.
bool IsDecimalNumber(const std::string& text, double* value) {
  static const std::regex number(R"(-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?)");
  if (!std::regex_match(text, number)) return false;
  *value = std::strtod(text.c_str(), nullptr);
  return true;
}

// Readers print the same number in different ways, so cells with unequal text still match when
// both are decimal numbers of the same double value: "1.50" equals "1.5", and "1e3" equals "1000".
// There is no tolerance for rounding.
bool SameCell(const std::string& expected, const std::string& actual) {
  if (expected == actual) return true;
  double a, b;
  return IsDecimalNumber(expected, &a) && IsDecimalNumber(actual, &b) && a == b;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A sanitizer that stops a program at once (as UndefinedBehaviorSanitizer does when
// built not to recover) writes its report to stderr, whatever its log_path says. When
// REPORTS_SANITIZER_LOGS names a folder, such a report is copied there too, so that a
// sanitizer run finds it even where a test does not look at the child's stderr.
void KeepSanitizerReport(const std::vector<std::string>& argv, const RunResult& result) {
  const char* dir = std::getenv("REPORTS_SANITIZER_LOGS");
  // An empty variable counts as unset, so no file is written in either case.
  if (!dir || !*dir) return;
  if (result.err.find("runtime error:") == std::string::npos &&
      result.err.find("Sanitizer") == std::string::npos) {
    return;
  }
  static int count = 0;
  std::string path =
      std::string(dir) + "/harness." + std::to_string(getpid()) + "." + std::to_string(++count);
  std::ofstream out(path);
  // The command line comes first so that the report can be traced to the run that caused it.
  for (const std::string& arg : argv) out << arg << ' ';
  out << "\n" << result.err;
}

}  // namespace

// Only joins the names; a program that does not exist shows up when Run fails to exec it.
std::string ProgramPath(std::string_view program) {
  return std::string(REPORTS_BIN_DIR) + "/" + std::string(program);
}

std::string SourcePath(std::string_view relative) {
  return std::string(REPORTS_SOURCE_DIR) + "/" + std::string(relative);
}

std::string TestDataPath(std::string_view name) {
  return SourcePath("tests/data/" + std::string(name));
}

std::string ToolPath(std::string_view name) {
  return SourcePath("tests/tools/" + std::string(name));
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/report-test.XXXXXX";
  // mkdtemp replaces the X's in place, which is why the pattern is a writable string and
  // afterwards holds the real folder name.
  if (!mkdtemp(pattern.data())) throw SystemError("cannot create a folder from " + pattern);
  path_ = pattern;
}

// FTW_DEPTH visits a folder's contents before the folder itself, since only an empty folder can be
// removed. FTW_PHYS keeps the walk from following symbolic links, so a link is removed and its
// target stays.
TempDir::~TempDir() {
  // Entries a test made unreadable must not stop the clean-up.
  nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempDir::Join(std::string_view name) const { return path_ + "/" + std::string(name); }

std::vector<std::string> RunResult::OutLines() const { return SplitLines(out); }
std::vector<std::string> RunResult::ErrLines() const { return SplitLines(err); }

std::string RunResult::Describe() const {
  std::ostringstream s;
  // Run fills in the exit status only after a normal exit, so a signal is looked for first.
  if (signal != 0) {
    s << "ended by signal " << signal << " (" << strsignal(signal) << ")";
  } else {
    s << "exit status " << exit_status;
  }
  s << "\n--- stdout ---\n" << out << "\n--- stderr ---\n" << err << "\n---";
  return s.str();
}

// Starts argv[0], collects stdout and stderr through pipes until both end, then reaps the child.
// Extra pipe exec_pipe separates "could not be started", which throws, from "ran and failed",
// which is returned. The caller's thread is blocked for the whole run.
RunResult Run(const std::vector<std::string>& argv, const RunOptions& options) {
  if (argv.empty()) throw std::invalid_argument("Run: no program given");
  // Everything the child needs is prepared before fork: the child only makes calls
  // that are safe between fork and exec.
  std::vector<std::string> args = argv;
  // These arrays point into args and env, so neither vector may change between here and the execve
  // in the child.
  std::vector<char*> c_args = CStrings(args);
  std::vector<std::string> env = ChildEnvironment(options.env);
  std::vector<char*> c_env = CStrings(env);

  // Close-on-exec matters twice. It makes a successful exec close exec_pipe, which is the parent's
  // sign that the program started, and it keeps programs started from other threads from holding
  // these ends open and delaying end-of-file here.
  int out_pipe[2], err_pipe[2], exec_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0 ||
      pipe2(exec_pipe, O_CLOEXEC) != 0) {
    throw SystemError("pipe");
  }
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd < 0) throw SystemError("open /dev/null");
  if (options.stdout_to == Stdout::kPipeNobodyReads) {
    // Closed before the child exists, so that no process ever holds the reading end.
    close(out_pipe[0]);
    // From here on -1 means there is no stdout to collect: poll skips negative descriptors, and
    // open_fds starts at 1 instead of 2.
    out_pipe[0] = -1;
  }
  int full_fd = -1;
  if (options.stdout_to == Stdout::kDevFull) {
    // Each write to /dev/full fails with "no space left on device", which lets a test see how a
    // program handles a full disk.
    full_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full_fd < 0) throw SystemError("open /dev/full");
  }

  pid_t pid = fork();
  if (pid < 0) throw SystemError("fork");
  if (pid == 0) {
    // dup2 clears close-on-exec on the copies, so 0, 1 and 2 stay open across exec.
    dup2(null_fd, 0);
    // With descriptor 1 closed rather than redirected, the program's writes to stdout fail, and a
    // file it opens later may be given number 1.
    if (options.stdout_to == Stdout::kClosed) {
      close(1);
    } else {
      dup2(full_fd >= 0 ? full_fd : out_pipe[1], 1);
    }
    dup2(err_pipe[1], 2);
    int failed_errno = 0;
    const char* failed_step = "";
    // The order matters. The folder is entered with the parent's rights, and the groups change
    // before the user, because a process that has given up root may no longer change its groups.
    // The first step to fail skips the rest, so the program does not start with half of the
    // settings applied.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) {
      failed_errno = errno, failed_step = "chdir";
    } else if ((options.uid || options.gid) && setgroups(0, nullptr) != 0) {
      failed_errno = errno, failed_step = "setgroups";
    } else if (options.gid && setgid(*options.gid) != 0) {
      failed_errno = errno, failed_step = "setgid";
    } else if (options.uid && setuid(*options.uid) != 0) {
      failed_errno = errno, failed_step = "setuid";
    } else {
      // execve returns only on failure. It does not search PATH, so argv[0] must be a path, and a
      // relative one is resolved after the chdir above.
      execve(c_args[0], c_args.data(), c_env.data());
      failed_errno = errno, failed_step = "exec";
    }
    // Tells the parent why the child never started: the errno, then the step's name.
    ssize_t ignored = write(exec_pipe[1], &failed_errno, sizeof failed_errno);
    ignored = write(exec_pipe[1], failed_step, std::strlen(failed_step));
    (void)ignored;
    // _exit skips exit handlers and stream flushing, which belong to the parent and would
    // otherwise run a second time in this copy of it.
    _exit(127);
  }
  close(null_fd);
  if (full_fd >= 0) close(full_fd);
  // The parent must drop its writing ends, or the reads below would wait for an end-of-file that
  // cannot come while it holds them itself.
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(exec_pipe[1]);

  // The exec pipe closes unread when exec succeeds; otherwise it carries the reason.
  char report[64] = {};
  // Blocks until the child has either exec'd or reported a failure. Reading one byte less than the
  // buffer leaves a final zero, so the step's name after the errno can be used as a C string.
  ssize_t got = read(exec_pipe[0], report, sizeof report - 1);
  close(exec_pipe[0]);
  if (got >= static_cast<ssize_t>(sizeof(int))) {
    int child_errno;
    std::memcpy(&child_errno, report, sizeof child_errno);
    if (out_pipe[0] >= 0) close(out_pipe[0]);
    close(err_pipe[0]);
    // Reaps the failed child so that it does not remain as a zombie after the throw.
    waitpid(pid, nullptr, 0);
    throw std::runtime_error("cannot start " + argv[0] + ": " + (report + sizeof(int)) + ": " +
                             std::strerror(child_errno));
  }

  RunResult result;
  // The limit covers the whole run, not the time since the last output, and the steady clock is
  // not moved by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_fds = out_pipe[0] >= 0 ? 2 : 1;
  bool killed = false;
  while (open_fds > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The loop continues after the kill, so output already in the pipes is still collected. The
    // flag keeps the signal from being sent again on later passes.
    if (left.count() <= 0 && !killed) {
      kill(pid, SIGKILL);
      killed = true;
    }
    // After the deadline the time left is negative, which poll would take as "wait for ever",
    // hence the fixed second. The cap of 60000 ms keeps the value well within an int.
    int n = poll(fds, 2, killed ? 1000 : static_cast<int>(std::min<long>(left.count(), 60000)));
    if (n < 0 && errno != EINTR) throw SystemError("poll");
    for (int i = 0; i < 2; ++i) {
      // A hang-up may arrive without POLLIN, and only the read below can turn it into end-of-file,
      // so it must not be skipped.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      if (r > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(r));
      } else if (r == 0 || errno != EINTR) {
        close(fds[i].fd);
        // A negative descriptor makes poll ignore this slot while the other stream is still being
        // read.
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  int status = 0;
  // A signal handled in this process can interrupt the wait, so it is repeated until the child's
  // status has been fetched.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw SystemError("waitpid");
  }
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  // A SIGKILL alone does not say who sent it; this line makes the time limit visible in Describe.
  if (killed) result.err += "\n[report_harness: killed after ten minutes]\n";
  KeepSanitizerReport(argv, result);
  return result;
}

namespace {

// With REPORTS_KEEP_REPORTS naming a folder, copies the workbook a successful run wrote
// (its path is the run's last line of output) into it, under a name no other test
// process uses, for the package checks that read every report the suites wrote.
void KeepReport(std::string_view program, const RunResult& result) {
  const char* keep = std::getenv("REPORTS_KEEP_REPORTS");
  if (!keep || !*keep) return;
  std::vector<std::string> lines = result.OutLines();
  if (lines.empty()) return;
  const std::string& written = lines.back();
  struct stat st;
  // The last line is taken as a path only if it ends in ".xlsx" and names an existing regular
  // file, so a program that prints something else is passed over. The length test comes first
  // because the subtraction would wrap around on a shorter line.
  if (written.size() < 5 || written.substr(written.size() - 5) != ".xlsx" ||
      stat(written.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return;
  }
  // Tests run reports on several threads at once: each copy takes a number of its own.
  static std::atomic<int> kept = 0;
  std::string name = std::string(program) + "-" + std::to_string(getpid()) + "-" +
                     std::to_string(++kept) + ".xlsx";
  std::ifstream in(written, std::ios::binary);
  std::ofstream out(std::string(keep) + "/" + name, std::ios::binary);
  out << in.rdbuf();
  // Copying no characters also puts the stream in a failed state, so an empty or unreadable
  // workbook throws here too.
  if (!out) throw std::runtime_error("cannot keep " + written + " in " + keep);
}

}  // namespace

// Runs one report program with its output folder set, then lists what that folder holds. The
// listing is made after failed runs too, so a test can check what they left behind. A missing
// value in the defaults unsets a variable inherited from this process.
ReportRun RunReport(std::string_view program, const std::vector<std::string>& args,
                    const std::string& out_dir, const RunOptions& options) {
  RunOptions run = options;
  // The defaults go first so that the caller's own changes override them.
  run.env.insert(run.env.begin(), {{"REPORT_OUTPUT_DIR", out_dir},
                                   {"REPORT_OPEN", "0"},
                                   {"REPORT_TRACE", std::nullopt},
                                   {"REPORT_PIVOT", std::nullopt}});
  std::vector<std::string> argv = {ProgramPath(program)};
  argv.insert(argv.end(), args.begin(), args.end());
  ReportRun report;
  report.result = Run(argv, run);
  struct stat st;
  // ListDir throws for a folder that does not exist, so a run that had none leaves files as it
  // was.
  if (stat(out_dir.c_str(), &st) == 0) report.files = ListDir(out_dir);
  if (report.result.exit_status == 0) KeepReport(program, report.result);
  return report;
}

std::string StemOf(std::string_view path) { return std::string(engine::ExportStem(path)); }

// A path that cannot be resolved, such as one that does not exist, comes back unchanged instead of
// raising an error.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : path;
}

std::vector<std::string> ListDir(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) throw SystemError("cannot list " + dir);
  std::vector<std::string> names;
  while (dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  // readdir promises no order; sorting gives tests a stable list to compare.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SystemError("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  // Copying an empty file marks the string stream as failed, but str() still returns the empty
  // text, so an empty file is not an error.
  return s.str();
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings out a write error while it can still be thrown; the stream's destructor
  // would swallow it.
  if (!out.flush()) throw SystemError("cannot write " + path);
}

// Splits on commas and on "\n" or "\r\n", and throws on broken quoting. For example a,"b,""c"""
// becomes the two fields a and b,"c". A blank line is a record with one empty field, and empty
// text gives an empty grid.
Grid ParseCsv(std::string_view text) {
  Grid grid;
  std::vector<std::string> row;
  std::string field;
  size_t i = 0;
  bool pending = false;  // something of the current record has been read
  auto end_field = [&] {
    row.push_back(std::move(field));
    // A moved-from string has no promised content, so it is cleared before the next field is
    // gathered.
    field.clear();
  };
  auto end_record = [&] {
    end_field();
    grid.push_back(std::move(row));
    row.clear();
    pending = false;
  };
  while (i < text.size()) {
    pending = true;
    // A quote opens a quoted field only at the start; in ab"c it is an ordinary character.
    if (text[i] == '"' && field.empty()) {
      // A quoted field: runs to the quote that is not doubled.
      ++i;
      for (;;) {
        if (i >= text.size()) throw std::runtime_error("CSV: a quoted field is never closed");
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
      if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
        throw std::runtime_error("CSV: text after a closing quote at offset " + std::to_string(i));
      }
      // The comma or line end after the closing quote is left for the next pass, which ends the
      // field. At the end of the text, pending does that instead.
      continue;
    }
    char c = text[i];
    if (c == ',') {
      end_field();
      ++i;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      end_record();
      i += 2;
    } else if (c == '\n') {
      end_record();
      ++i;
    } else {
      field += c;
      ++i;
    }
  }
  // A last record without a line end; nothing after a final line end.
  if (pending) end_record();
  return grid;
}

namespace {

// Valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF) with at least
// one character beyond ASCII.
bool IsUtf8BeyondAscii(const std::string& bytes) {
  bool beyond = false;
  for (size_t i = 0; i < bytes.size();) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    beyond = true;
    // The lead byte sets the length. Zero rejects bytes that cannot lead: 80 to BF only continue a
    // character, C0 and C1 could only start overlong forms, and F5 and up lie past U+10FFFF.
    size_t n = b >= 0xC2 && b <= 0xDF   ? 2
               : b >= 0xE0 && b <= 0xEF ? 3
               : b >= 0xF0 && b <= 0xF4 ? 4
                                        : 0;
    if (n == 0 || i + n > bytes.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    auto second = static_cast<unsigned char>(bytes[i + 1]);
    // For these four lead bytes only part of the usual second-byte range is valid. ED A0 80, for
    // example, has the right shape but would encode the surrogate U+D800. Reading i + 1 is in
    // range because n is at least 2 here.
    if ((b == 0xE0 && second < 0xA0) || (b == 0xED && second > 0x9F) ||
        (b == 0xF0 && second < 0x90) || (b == 0xF4 && second > 0x8F)) {
      return false;
    }
    i += n;
  }
  return beyond;
}

}  // namespace

// Reads "|"-separated lines and returns them as UTF-8. A byte order mark, or valid UTF-8 beyond
// ASCII, settles the encoding; otherwise the bytes are taken as Windows-1252. A lone E9 followed
// by a plain letter is not valid UTF-8, so it becomes C3 A9. Pure ASCII reads the same either way.
Grid ReadExport(const std::string& path) {
  std::string bytes = ReadFile(path);
  bool utf8 = bytes.starts_with("\xEF\xBB\xBF");
  if (utf8) {
    bytes.erase(0, 3);
  } else {
    utf8 = IsUtf8BeyondAscii(bytes);
  }
  // Conversion waits until a field is complete. Splitting raw bytes first works because no byte of
  // a multi-byte UTF-8 character can equal a quote, "|" or line end.
  auto text = [&](std::string raw) { return utf8 ? raw : Cp1252ToUtf8(raw); };

  Grid grid;
  std::vector<std::string> row;
  std::string field;
  size_t i = 0;
  bool pending = false;  // something of the current line has been read
  auto end_line = [&] {
    row.push_back(text(std::move(field)));
    field.clear();
    grid.push_back(std::move(row));
    row.clear();
    pending = false;
  };
  while (i < bytes.size()) {
    char c = bytes[i];
    pending = true;
    if (c == '"' && field.empty()) {
      // Qualified: up to the next single quote character; "" stands for one.
      ++i;
      // More lenient than ParseCsv: a quote left open runs to the end of the file, and text after
      // a closing quote joins the field, so "a"b reads as ab. Line breaks inside the quotes stay
      // in the field.
      while (i < bytes.size()) {
        if (bytes[i] == '"') {
          if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += bytes[i++];
      }
    } else if (c == '|') {
      row.push_back(text(std::move(field)));
      field.clear();
      ++i;
    } else if (c == '\r' || c == '\n') {
      end_line();
      // "\r\n" counts as one line end; a "\r" or "\n" alone counts as one too.
      i += (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
    } else {
      field += c;
      ++i;
    }
  }
  if (pending) end_line();
  return grid;
}

std::map<std::string, Grid> LibreOfficeSheets(const std::string& xlsx) {
  // The folder goes away on return, so each sheet is parsed into memory before that.
  TempDir out;
  RunResult run = Run({"/bin/bash", ToolPath("lo_csv.sh"), xlsx, out.path()});
  if (run.exit_status != 0) {
    throw std::runtime_error("lo_csv.sh " + xlsx + " failed: " + run.Describe());
  }
  // LibreOffice names each sheet's file "<workbook's name less .xlsx>-<sheet>.csv".
  std::string_view name = std::string_view(xlsx).substr(xlsx.find_last_of('/') + 1);
  name.remove_suffix(name.ends_with(".xlsx") ? 5 : 0);
  std::string prefix = std::string(name) + "-";
  std::map<std::string, Grid> sheets;
  for (const std::string& file : ListDir(out.path())) {
    if (!file.starts_with(prefix) || !file.ends_with(".csv")) continue;
    // For workbook a.xlsx the prefix is "a-", so a-Sheet1.csv, 12 characters long, leaves 12 - 2 -
    // 4 = 6 characters: "Sheet1".
    std::string sheet = file.substr(prefix.size(), file.size() - prefix.size() - 4);
    sheets[sheet] = ParseCsv(ReadFile(out.Join(file)));
  }
  return sheets;
}

std::vector<std::string> LibreOfficePdfPages(const std::string& xlsx) {
  RunResult run = Run({"/bin/bash", ToolPath("lo_pdf_text.sh"), xlsx});
  if (run.exit_status != 0) {
    throw std::runtime_error("lo_pdf_text.sh " + xlsx + " failed: " + run.Describe());
  }
  std::vector<std::string> pages;
  std::istringstream text(run.out);
  for (std::string page; std::getline(text, page, '\f');) pages.push_back(page);
  // A last piece of only spaces and newlines is dropped, so a blank final page is not reported
  // either.
  if (!pages.empty() && pages.back().find_first_not_of(" \n") == std::string::npos) {
    pages.pop_back();  // what follows the last page's form feed
  }
  return pages;
}

PrintedRows LibreOfficePrintedRows(const std::string& xlsx) {
  RunResult run = Run({"/usr/bin/python3", ToolPath("lo_pdf_rows.py"), xlsx});
  if (run.exit_status != 0) {
    throw std::runtime_error("lo_pdf_rows.py " + xlsx + " failed: " + run.Describe());
  }
  PrintedRows printed;
  // Each line is either "version " and a value, or a page, a fill and the row's text. Anything
  // else throws, blank lines included.
  for (const std::string& line : SplitLines(run.out)) {
    if (line.starts_with("version ")) {
      printed.version = line.substr(8);
      continue;
    }
    std::istringstream fields(line);
    PrintedRow row;
    if (!(fields >> row.page >> row.fill)) {
      throw std::runtime_error("lo_pdf_rows.py " + xlsx + ": unreadable line '" + line + "'");
    }
    // Skips the gap before the text but keeps the spaces within it; a row without text leaves the
    // field empty.
    std::getline(fields >> std::ws, row.text);
    printed.rows.push_back(row);
  }
  return printed;
}

namespace {

// The CSV files `<sheet>.csv` of `dir`, parsed, by sheet name.
std::map<std::string, Grid> CsvSheets(const TempDir& dir) {
  std::map<std::string, Grid> sheets;
  for (const std::string& file : ListDir(dir.path())) {
    if (file.ends_with(".csv"))
      sheets[file.substr(0, file.size() - 4)] = ParseCsv(ReadFile(dir.Join(file)));
  }
  return sheets;
}

// The path of `command` as found on PATH; "" when it is not found.
std::string FindOnPath(const std::string& command) {
  // "command -v" is built into the shell, so a shell has to run it. The name becomes part of the
  // shell's text and must therefore be a bare program name.
  RunResult run = Run({"/bin/sh", "-c", "command -v " + command});
  std::vector<std::string> lines = run.OutLines();
  // For a shell builtin the output is a name rather than a path; the test for "/" treats that as
  // not found.
  return run.exit_status == 0 && !lines.empty() && lines[0].starts_with("/") ? lines[0] : "";
}

// The path of `command`, or a throw naming it.
std::string RequireOnPath(const std::string& command) {
  std::string path = FindOnPath(command);
  if (path.empty()) throw std::runtime_error(command + " is not on PATH");
  return path;
}

}  // namespace

std::map<std::string, Grid> OpenpyxlSheets(const std::string& xlsx) {
  TempDir out;
  RunResult run = Run({"/usr/bin/python3", ToolPath("readback.py"), "--csv", xlsx, out.path()});
  if (run.exit_status != 0) throw std::runtime_error("readback.py --csv failed: " + run.Describe());
  return CsvSheets(out);
}

// The messages pointer must not be null. It receives ssconvert's stderr from a successful run, so
// a test can look at warnings; on failure the same text goes into the exception instead.
std::map<std::string, Grid> GnumericSheets(const std::string& xlsx, std::string* messages) {
  TempDir out;
  // Raw values, not formatted text; one file per sheet (chart sheets give empty ones).
  RunResult run = Run(
      {RequireOnPath("ssconvert"), "-S", "--export-type=Gnumeric_stf:stf_assistant", "-O",
       "separator=, format=raw quoting-mode=auto eol=unix charset=UTF-8", xlsx, out.Join("%s.csv")},
      {.env = {{"HOME", out.path()}}});
  if (run.exit_status != 0) throw std::runtime_error("ssconvert failed: " + run.Describe());
  *messages = run.err;
  return CsvSheets(out);
}

std::map<std::string, Grid> ExcelJsSheets(const std::string& xlsx) {
  TempDir out;
  RunResult run = Run({RequireOnPath("node"), ToolPath("exceljs_csv.js"), xlsx, out.path()});
  if (run.exit_status != 0) throw std::runtime_error("exceljs_csv.js failed: " + run.Describe());
  return CsvSheets(out);
}

// Gives the reason a reader cannot be used, or an empty string when it can, so a test can ask
// before GnumericSheets or ExcelJsSheets would throw. Each name other than "gnumeric" is treated
// as ExcelJS.
std::string ReaderMissing(std::string_view reader) {
  if (reader == "gnumeric") {
    return !FindOnPath("ssconvert").empty() ? "" : "ssconvert is not installed";
  }
  if (FindOnPath("node").empty()) return "node is not installed";
  if (access(ToolPath("node_modules/exceljs/package.json").c_str(), R_OK) != 0) {
    return "ExcelJS is not installed in tests/tools/node_modules";
  }
  return "";
}

std::vector<std::string> Readback(const std::string& xlsx, const std::vector<std::string>& paths) {
  std::vector<std::string> argv = {"/usr/bin/python3", ToolPath("readback.py"), xlsx};
  argv.insert(argv.end(), paths.begin(), paths.end());
  RunResult run = Run(argv);
  if (run.exit_status != 0) throw std::runtime_error("readback.py failed: " + run.Describe());
  std::vector<std::string> values = run.OutLines();
  // Values are matched to paths by position, one line each. A value containing a line break would
  // shift those after it, and this count catches that.
  if (values.size() != paths.size()) {
    throw std::runtime_error("readback.py printed " + std::to_string(values.size()) +
                             " values for " + std::to_string(paths.size()) + " paths");
  }
  return values;
}

// A missing row or cell compares as empty text, so grids that differ only in trailing empty cells
// match. Rows and columns are numbered from 1 in the message.
std::string CompareGrids(const Grid& expected, const Grid& actual) {
  std::ostringstream differences;
  int shown = 0;
  size_t rows = std::max(expected.size(), actual.size());
  for (size_t r = 0; r < rows; ++r) {
    size_t e_cols = r < expected.size() ? expected[r].size() : 0;
    size_t a_cols = r < actual.size() ? actual[r].size() : 0;
    for (size_t c = 0; c < std::max(e_cols, a_cols); ++c) {
      const std::string e = c < e_cols ? expected[r][c] : "";
      const std::string a = c < a_cols ? actual[r][c] : "";
      if (SameCell(e, a)) continue;
      // Counting continues past ten so that the last line can give the rest: 13 differences print
      // ten lines and "... 3 more".
      if (++shown <= 10) {
        differences << "row " << r + 1 << " column " << c + 1 << ": expected " << Quoted(e)
                    << ", got " << Quoted(a) << "\n";
      }
    }
  }
  if (shown > 10) differences << "... " << shown - 10 << " more\n";
  return differences.str();
}

// Drops the line end, "\n" or "\r\n", but keeps blank lines: "a\r\n\nb" gives "a", "" and "b". A
// final line end adds no extra empty line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string RegexEscape(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  // In the replacement text $& stands for the matched character and the backslash for itself, so
  // "a.b" becomes "a\.b".
  return std::regex_replace(text, special, R"(\$&)");
}

std::string ListText(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : ", ") + s;
  return "[" + out + "]";
}

std::map<std::string, long> ReadCounts(const std::string& path) {
  // Reads pairs of a word and a number separated by white space. A repeated word keeps its last
  // number, and reading stops quietly at the first pair that does not fit.
  std::map<std::string, long> counts;
  std::istringstream in(ReadFile(path));
  std::string kind;
  long n;
  while (in >> kind >> n) counts[kind] = n;
  return counts;
}

}  // namespace report_harness
