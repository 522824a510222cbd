// A run that cannot get a resource never crashes and never leaves a file behind: threads
// that cannot start (a process limit, a preloaded shim) mean fewer threads and the same
// workbook; memory that runs out (a memory limit, a failed large allocation) fails the run
// with one line naming the call and "not enough memory"; a run killed by SIGKILL at any
// point leaves nothing but, at most, the finished workbook; and a long export name is
// never refused for the temporary file's name.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/report_harness.h"

extern char** environ;

namespace {

using report_harness::EnvVar;
using report_harness::ReadCounts;
using report_harness::ReadFile;
using report_harness::RunOptions;
using report_harness::RunResult;
using report_harness::TempDir;

constexpr uid_t kNobody = 65534;

// A sanitizer's runtime maps terabytes of shadow memory and starts threads of its own, so
// the limits below would stop it, not the program.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Exports large enough that the import, the pivot cache and the deflate each run on
// several threads, made once for the suite; and each program's workbook of its export.
class Resources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new TempDir;
    chmod(data_->path().c_str(), 0755);  // readable by the user the limits run as
    for (const char* shape : {"inventory", "spend"}) {
      std::string path = data_->Join(std::string(shape) + ".txt");
      RunResult made = report_harness::Run({"/usr/bin/python3",
                                            report_harness::SourcePath("bench/gen_export.py"),
                                            shape, "80000", path});
      ASSERT_EQ(made.exit_status, 0) << made.Describe();
      chmod(path.c_str(), 0644);
    }
    references_ = new std::map<std::string, std::string>;
    for (const char* program : {"corvane", "velmora"}) {
      TempDir out;
      report_harness::ReportRun run =
          report_harness::RunReport(program, {Export(program)}, out.path());
      ASSERT_EQ(run.result.exit_status, 0) << run.result.Describe();
      ASSERT_EQ(run.files.size(), 1u);
      (*references_)[program] = ReadFile(out.Join(run.files[0]));
    }
  }
  static void TearDownTestSuite() {
    delete references_;
    delete data_;
  }

  static std::string Export(const std::string& program) {
    return data_->Join(program == "corvane" ? "inventory.txt" : "spend.txt");
  }
  static std::string ReportName(const std::string& program) {
    return report_harness::StemOf(Export(program)) + "-" + program + ".xlsx";
  }
  static const std::string& Reference(const std::string& program) {
    return references_->at(program);
  }

  // A run that succeeded: the workbook alone in `out`, byte for byte the reference.
  static void ExpectSameWorkbook(const RunResult& r, const std::string& program,
                                 const std::string& out, const std::string& row) {
    EXPECT_EQ(r.signal, 0) << row << "\n" << r.Describe();
    ASSERT_EQ(r.exit_status, 0) << row << "\n" << r.Describe();
    EXPECT_EQ(report_harness::ListDir(out), std::vector<std::string>{ReportName(program)}) << row;
    EXPECT_TRUE(ReadFile(out + "/" + ReportName(program)) == Reference(program))
        << row << ": another workbook";
  }

  // A run that found no memory: status 1, one stderr line naming the program, the export
  // and a call, with "not enough memory", and nothing in `out`.
  static void ExpectNoMemory(const RunResult& r, const std::string& program, const std::string& out,
                             const std::string& row) {
    EXPECT_EQ(r.signal, 0) << row << "\n" << r.Describe();
    EXPECT_EQ(r.exit_status, 1) << row << "\n" << r.Describe();
    std::vector<std::string> lines = r.ErrLines();
    ASSERT_EQ(lines.size(), 1u) << row << "\n" << r.Describe();
    EXPECT_TRUE(lines[0].starts_with(program + ": " + Export(program) + ": ")) << row << "\n"
                                                                               << lines[0];
    EXPECT_NE(lines[0].find("not enough memory"), std::string::npos) << row << "\n" << lines[0];
    EXPECT_EQ(report_harness::ListDir(out), std::vector<std::string>{}) << row;
  }

  static TempDir* data_;
  static std::map<std::string, std::string>* references_;
};

TempDir* Resources::data_ = nullptr;
std::map<std::string, std::string>* Resources::references_ = nullptr;

std::vector<EnvVar> ReportEnv(const std::string& out) {
  return {{"REPORT_OUTPUT_DIR", out},
          {"REPORT_OPEN", "0"},
          {"REPORT_TRACE", std::nullopt},
          {"REPORT_PIVOT", std::nullopt},
          {"REPORT_THREADS", std::nullopt}};
}

// Options that run a program as a user whom resource limits bind: this one when it is not
// root, else nobody. False when neither can run the programs.
bool LimitedUser(RunOptions* options) {
  if (geteuid() != 0) return true;
  options->uid = kNobody;
  options->gid = kNobody;
  RunResult r =
      report_harness::Run({report_harness::ProgramPath("corvane"), "--version"}, *options);
  return r.exit_status == 0;
}

// An output folder the limited user can write to.
void OpenToAll(const TempDir& dir) { chmod(dir.path().c_str(), 0777); }

// Runs `program` on its export under the limit `ulimit -<flag> <value>` of bash.
RunResult RunLimited(const std::string& program, const std::string& export_path, char flag,
                     long value, const std::string& out, RunOptions options) {
  options.env = ReportEnv(out);
  std::string script = std::string("ulimit -") + flag + " \"$0\" && exec \"$@\"";
  return report_harness::Run({"/bin/bash", "-c", script, std::to_string(value),
                              report_harness::ProgramPath(program), export_path},
                             options);
}

// --- Limits ----------------------------------------------------------------------------

// A process limit stops thread starts (the user's processes and threads count against it);
// whatever it allows, the workbook is the same.
TEST_F(Resources, AProcessLimitMeansFewerThreadsAndTheSameWorkbook) {
  if (kSanitized) GTEST_SKIP() << "a sanitized build: the limit would stop the sanitizer";
  RunOptions options;
  if (!LimitedUser(&options)) GTEST_SKIP() << "the programs cannot be run as user " << kNobody;
  for (std::string program : {"corvane", "velmora"}) {
    for (long limit : {1, 2, 4}) {
      std::string row = program + ", ulimit -u " + std::to_string(limit);
      TempDir out;
      OpenToAll(out);
      RunResult r = RunLimited(program, Export(program), 'u', limit, out.path(), options);
      ExpectSameWorkbook(r, program, out.path(), row);
    }
  }
}

// A memory limit: below what a run needs it fails cleanly, wherever the memory runs out
// (a thread's stack, the import, the pivot cache, the write); above, the same workbook.
TEST_F(Resources, AMemoryLimitFailsCleanlyOrWritesTheSameWorkbook) {
  if (kSanitized) GTEST_SKIP() << "a sanitized build: the limit would stop the sanitizer";
  RunOptions options;
  if (!LimitedUser(&options)) GTEST_SKIP() << "the programs cannot be run as user " << kNobody;
  for (std::string program : {"corvane", "velmora"}) {
    int failed = 0, written = 0;
    for (long kib = 60000; kib <= 400000; kib += 20000) {
      std::string row = program + ", ulimit -v " + std::to_string(kib);
      TempDir out;
      OpenToAll(out);
      RunResult r = RunLimited(program, Export(program), 'v', kib, out.path(), options);
      if (r.exit_status == 0) {
        ++written;
        ExpectSameWorkbook(r, program, out.path(), row);
      } else {
        ++failed;
        ExpectNoMemory(r, program, out.path(), row);
      }
    }
    EXPECT_GT(failed, 0) << program << ": no limit was low enough to fail a run";
    EXPECT_GT(written, 0) << program << ": no limit was high enough for a run";
  }
}

// A file-size limit below the workbook's size fails the write with one line, and nothing
// else: the part deflated ahead is kept in memory then, since its temporary file would
// pass the limit in the middle of the report.
TEST_F(Resources, AFileSizeLimitFailsTheWriteCleanly) {
  for (std::string program : {"corvane", "velmora"}) {
    const long kib = static_cast<long>(Reference(program).size() / 1024);
    for (long limit : {16L, kib / 2, kib - 1}) {
      std::string row = program + ", ulimit -f " + std::to_string(limit);
      TempDir out;
      RunResult r = RunLimited(program, Export(program), 'f', limit, out.path(), RunOptions{});
      EXPECT_EQ(r.signal, 0) << row << "\n" << r.Describe();
      EXPECT_EQ(r.exit_status, 1) << row << "\n" << r.Describe();
      std::vector<std::string> lines = r.ErrLines();
      ASSERT_EQ(lines.size(), 1u) << row << "\n" << r.Describe();
      EXPECT_TRUE(lines[0].starts_with(program + ": " + Export(program) + ": ")) << lines[0];
      EXPECT_NE(lines[0].find("File too large"), std::string::npos) << row << "\n" << lines[0];
      EXPECT_EQ(report_harness::ListDir(out.path()), std::vector<std::string>{}) << row;
    }
  }
}

// --- A preloaded shim ------------------------------------------------------------------

// Runs `program` on `export_path` with `shim` (one or more libraries, separated by
// blanks) preloaded and set by `faults`, under `wrapper` (a command and its arguments
// that run the program, such as a time limit) when one is given.
RunResult RunWithShim(const char* shim, const std::string& program, const std::string& export_path,
                      const std::string& out, std::vector<EnvVar> faults,
                      std::vector<std::string> wrapper = {}) {
  RunOptions options;
  options.env = ReportEnv(out);
  options.env.push_back({"LD_PRELOAD", shim});
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.env.push_back({"ASAN_OPTIONS", std::string(asan ? asan : "") + (asan ? ":" : "") +
                                             "verify_asan_link_order=0"});
  for (const char* name : {"FAULT_THREAD_AT", "FAULT_THREAD_FROM", "FAULT_ALLOC_AT",
                           "FAULT_ALLOC_MIN", "FAULT_COUNT_FILE"}) {
    options.env.push_back({name, std::nullopt});
  }
  options.env.insert(options.env.end(), faults.begin(), faults.end());
  wrapper.push_back(report_harness::ProgramPath(program));
  wrapper.push_back(export_path);
  return report_harness::Run(wrapper, options);
}

// Up to `most` of 1..total, the first and the last among them.
std::vector<long> Sample(long total, long most) {
  std::vector<long> out;
  for (long i = 0; i < std::min(total, most); ++i) {
    out.push_back(1 + (total <= most ? i : i * (total - 1) / (most - 1)));
  }
  return out;
}

// What `shim` counts in a clean run of `program`: "threads" or "allocations".
long CountOf(const char* shim, const std::string& what, const std::string& program,
             const std::string& export_path) {
  TempDir out, scratch;
  RunResult r = RunWithShim(shim, program, export_path, out.path(),
                            {{"FAULT_COUNT_FILE", scratch.Join("counts")}});
  EXPECT_EQ(r.exit_status, 0) << r.Describe();
  return ReadCounts(scratch.Join("counts"))[what];
}

TEST_F(Resources, ThreadsThatCannotStartLeaveTheWorkbookAsItIs) {
  for (std::string program : {"corvane", "velmora"}) {
    long total = CountOf(THREAD_FAULT_SHIM, "threads", program, Export(program));
    ASSERT_GT(total, 8) << program << ": the run starts too few threads to prove anything";
    struct Fault {
      const char* setting;
      long n;
    };
    std::vector<Fault> faults = {{"FAULT_THREAD_FROM", 1}, {"FAULT_THREAD_FROM", total / 2}};
    for (long n : Sample(total, 24)) faults.push_back({"FAULT_THREAD_AT", n});
    for (const Fault& f : faults) {
      std::string row =
          program + ", " + f.setting + "=" + std::to_string(f.n) + " of " + std::to_string(total);
      TempDir out, scratch;
      RunResult r = RunWithShim(
          THREAD_FAULT_SHIM, program, Export(program), out.path(),
          {{f.setting, std::to_string(f.n)}, {"FAULT_COUNT_FILE", scratch.Join("counts")}});
      ExpectSameWorkbook(r, program, out.path(), row);
      EXPECT_EQ(ReadCounts(scratch.Join("counts"))["running"], 0) << row << ": threads left";
    }
  }
}

TEST_F(Resources, AFailedLargeAllocationFailsCleanly) {
  if (kSanitized) GTEST_SKIP() << "the shim's allocator would bypass the sanitizer's";
  for (std::string program : {"corvane", "velmora"}) {
    long total = CountOf(ALLOC_FAULT_SHIM, "allocations", program, Export(program));
    // On two cores velmora makes only a few (the import's per-worker buffers).
    ASSERT_GT(total, 0) << program << ": no large allocation to fail";
    for (long n : Sample(total, 24)) {
      std::string row =
          program + ", large allocation " + std::to_string(n) + " of " + std::to_string(total);
      // Some of these fail in the middle of the report, some in work done in the
      // background: either way no thread is still running when the program ends.
      TempDir out, scratch;
      RunResult r = RunWithShim(
          ALLOC_FAULT_SHIM " " THREAD_FAULT_SHIM, program, Export(program), out.path(),
          {{"FAULT_ALLOC_AT", std::to_string(n)}, {"FAULT_COUNT_FILE", scratch.Join("counts")}});
      std::map<std::string, long> counts = ReadCounts(scratch.Join("counts"));
      // How many buffers a run takes depends a little on its threads' timing: a run that
      // never made the n-th large allocation must be a whole, normal one.
      if (counts["allocations"] < n) {
        ExpectSameWorkbook(r, program, out.path(),
                           row + " (made only " + std::to_string(counts["allocations"]) + ")");
      } else {
        ExpectNoMemory(r, program, out.path(), row);
      }
      EXPECT_EQ(counts["running"], 0) << row << ": threads left";
    }
  }
}

// What a run that fails one allocation of any size did: "" when it is sound (the
// reference workbook alone in `out`, or one "not enough memory" line, status 1 and
// nothing in `out`), else what went wrong.
std::string UnsoundOutcome(const RunResult& r, const std::string& program,
                           const std::string& export_path, const std::string& out,
                           const std::string& reference) {
  const std::string report = report_harness::StemOf(export_path) + "-" + program + ".xlsx";
  const std::vector<std::string> files = report_harness::ListDir(out);
  if (r.signal != 0 || (r.exit_status != 0 && r.exit_status != 1)) return r.Describe();
  if (r.exit_status == 0) {
    if (files != std::vector<std::string>{report}) return "exit 0, another folder";
    if (ReadFile(out + "/" + report) != reference) return "exit 0, another workbook";
    return "";
  }
  if (!files.empty()) return "exit 1, but " + files[0] + " is left: " + r.err;
  std::vector<std::string> lines = r.ErrLines();
  if (lines.size() != 1) return r.Describe();
  // Before the export's path is read the line names the program alone; after it, the
  // export and, within a call, the call.
  const bool sound = lines[0] == program + ": not enough memory" ||
                     (lines[0].starts_with(program + ": " + export_path + ": ") &&
                      lines[0].find("not enough memory") != std::string::npos);
  return sound ? "" : r.Describe();
}

// Every allocation of a small run, one at a time, small ones too, fails: each run ends
// with the same workbook (the memory was a cache's, or ICU's, which has a reserve) or fails
// cleanly, never with a signal, a hang or a file left. The runs go in parallel.
TEST_F(Resources, EachAllocationOfASmallRunFailsCleanlyOrChangesNothing) {
  if (kSanitized) GTEST_SKIP() << "the shim's allocator would bypass the sanitizer's";
  struct Fixture {
    const char* program;
    const char* export_name;
  };
  for (const Fixture& f :
       {Fixture{"corvane", "parts.txt"}, Fixture{"velmora", "spend_small.txt"}}) {
    const std::string program = f.program;
    const std::string export_path = std::string(TEST_DATA_DIR) + "/" + f.export_name;
    TempDir clean_out, scratch;
    RunResult clean =
        RunWithShim(ALLOC_FAULT_SHIM, program, export_path, clean_out.path(),
                    {{"FAULT_ALLOC_MIN", "1"}, {"FAULT_COUNT_FILE", scratch.Join("counts")}});
    ASSERT_EQ(clean.exit_status, 0) << clean.Describe();
    const long total = ReadCounts(scratch.Join("counts"))["allocations"];
    ASSERT_GT(total, 500) << program << ": too few allocations counted";
    const std::string reference =
        ReadFile(clean_out.Join(report_harness::StemOf(export_path) + "-" + program + ".xlsx"));

    // n = 1 .. total, and a few past the end, shared out to the workers.
    std::atomic<long> next{1};
    std::mutex mu;
    std::vector<std::pair<long, std::string>> unsound;  // by allocation
    auto work = [&] {
      for (long n = next++; n <= total + 8; n = next++) {
        TempDir out;
        // A run stuck for half a minute is a hang: timeout ends it with status 124.
        RunResult r = RunWithShim(ALLOC_FAULT_SHIM, program, export_path, out.path(),
                                  {{"FAULT_ALLOC_MIN", "1"}, {"FAULT_ALLOC_AT", std::to_string(n)}},
                                  {"/usr/bin/timeout", "30"});
        std::string why = UnsoundOutcome(r, program, export_path, out.path(), reference);
        if (!why.empty()) {
          std::lock_guard<std::mutex> lock(mu);
          unsound.emplace_back(n, why);
        }
      }
    };
    // Twice the processors: a run spends much of its time starting and writing.
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < 2 * std::max(1u, std::thread::hardware_concurrency()); ++i) {
      workers.emplace_back(work);
    }
    for (std::thread& w : workers) w.join();
    std::sort(unsound.begin(), unsound.end());
    std::string shown;
    for (size_t i = 0; i < unsound.size() && i < 10; ++i) {
      shown += "\n  allocation " + std::to_string(unsound[i].first) + ": " + unsound[i].second;
    }
    EXPECT_TRUE(unsound.empty()) << program << ": " << unsound.size() << " of " << total
                                 << " runs unsound, the first of them:" << shown;
  }
}

// --- SIGKILL ---------------------------------------------------------------------------

// True when the file system of `dir` makes unnamed files; the kill test needs them.
bool HasUnnamedFiles(const std::string& dir) {
  int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Starts `program` on `export_path` writing into `out`; output goes nowhere.
pid_t Start(const std::string& program, const std::string& export_path, const std::string& out) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    std::string var = *e;
    if (var.starts_with("REPORT_")) continue;
    env_text.push_back(var);
  }
  env_text.push_back("REPORT_OUTPUT_DIR=" + out);
  env_text.push_back("REPORT_OPEN=0");
  std::vector<char*> env;
  for (std::string& v : env_text) env.push_back(v.data());
  env.push_back(nullptr);
  std::string path = report_harness::ProgramPath(program);
  std::string arg = export_path;
  char* argv[] = {path.data(), arg.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// True when process `pid` holds a file of the folder `out` open (the workbook's).
bool WritesInto(pid_t pid, const std::string& out) {
  std::error_code ec;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
    if (!ec && target.starts_with(out + "/")) return true;
  }
  return false;
}

// Killed at several points, during the import, the pivot table and the write, a run
// leaves nothing in the output folder, or, once it has named it, the whole workbook.
TEST_F(Resources, ARunKilledAtAnyPointLeavesNothing) {
  for (std::string program : {"corvane", "velmora"}) {
    TempDir probe;
    if (!HasUnnamedFiles(probe.path())) GTEST_SKIP() << "this file system has no unnamed files";
    // How long a run takes, to spread the kills over it.
    auto begin = std::chrono::steady_clock::now();
    {
      TempDir out;
      pid_t pid = Start(program, Export(program), out.path());
      ASSERT_GT(pid, 0);
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program;
    }
    const auto run_time = std::chrono::steady_clock::now() - begin;
    int killed_while_writing = 0;
    for (int point = 0; point <= 12; ++point) {
      std::string row = program + ", kill point " + std::to_string(point);
      TempDir out;
      std::string out_path = report_harness::RealPath(out.path());
      pid_t pid = Start(program, Export(program), out.path());
      ASSERT_GT(pid, 0) << row;
      if (point < 8) {
        std::this_thread::sleep_for(run_time * point / 8);
      } else {
        // While it writes the workbook: once the file is open, and a moment later.
        auto deadline = std::chrono::steady_clock::now() + run_time * 4;
        while (!WritesInto(pid, out_path) && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (WritesInto(pid, out_path)) ++killed_while_writing;
        std::this_thread::sleep_for(std::chrono::milliseconds((point - 8) * 5));
      }
      kill(pid, SIGKILL);
      int status = 0;
      waitpid(pid, &status, 0);
      std::vector<std::string> files = report_harness::ListDir(out.path());
      if (files.empty()) continue;
      // Killed after naming the workbook, or not killed at all: the whole workbook.
      EXPECT_EQ(files, std::vector<std::string>{ReportName(program)}) << row;
      EXPECT_TRUE(ReadFile(out.Join(ReportName(program))) == Reference(program)) << row;
    }
    EXPECT_GT(killed_while_writing, 0)
        << program << ": no kill came while the workbook was written";
  }
}

// --- Long names ------------------------------------------------------------------------

// An export whose report name fits a file name is written whatever its length, also where
// the workbook is a named temporary first; one whose report name does not fit fails
// naming the report's name.
TEST(ResourcesNames, OnlyTheReportsOwnNameCanBeTooLong) {
  for (std::string program : report_harness::kPrograms) {
    std::string fixture = report_harness::TestDataPath(
        program == "velmora" || program == "orrindel" ? "spend_small.txt" : "parts.txt");
    for (size_t length : {233u, 238u, 241u, 242u, 243u, 250u}) {
      for (bool unnamed : {true, false}) {
        std::string row = program + ", a stem of " + std::to_string(length) + " characters, " +
                          (unnamed ? "unnamed file" : "named temporary");
        TempDir inputs, out;
        std::string stem(length, 'x');
        std::string path = inputs.Join(stem + ".txt");
        report_harness::WriteFile(path, ReadFile(fixture));
        RunOptions options;
        options.env = ReportEnv(out.path());
        if (!unnamed) {
          options.env.push_back({"LD_PRELOAD", WRITE_FAULT_SHIM});
          options.env.push_back({"FAULT_NOTMPFILE", "1"});
          const char* asan = std::getenv("ASAN_OPTIONS");
          options.env.push_back({"ASAN_OPTIONS", std::string(asan ? asan : "") + (asan ? ":" : "") +
                                                     "verify_asan_link_order=0"});
        }
        RunResult r = report_harness::Run({report_harness::ProgramPath(program), path}, options);
        const std::string name = stem + "-" + program + ".xlsx";
        std::vector<std::string> files = report_harness::ListDir(out.path());
        if (name.size() <= NAME_MAX) {
          EXPECT_EQ(r.exit_status, 0) << row << "\n" << r.Describe();
          EXPECT_EQ(files, std::vector<std::string>{name}) << row;
        } else {
          EXPECT_EQ(r.exit_status, 1) << row << "\n" << r.Describe();
          EXPECT_NE(r.err.find("'" + name + "': File name too long"), std::string::npos)
              << row << "\n"
              << r.err;
          EXPECT_EQ(files, std::vector<std::string>{}) << row;
        }
      }
    }
  }
}

}  // namespace
