// Writing the workbook is all-or-nothing: when the disk fills, a file-size limit is hit or
// any one write, fsync, close, link or rename in the output folder fails, the run fails
// with one stderr line naming the file, leaves no report and no temporary file, and an
// earlier report of the same name stays as it was. That holds for an unnamed file linked
// into place and for the named temporary of a file system without unnamed files.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/report_harness.h"

namespace {

using report_harness::EnvVar;
using report_harness::kPrograms;
using report_harness::ReadCounts;
using report_harness::ReadFile;
using report_harness::RunResult;
using report_harness::StemOf;
using report_harness::TempDir;
using report_harness::WriteFile;

const std::string kEarlierReport = "an earlier report of the same name, not to be touched\n";

// The export each program can build its report from.
std::string FixtureFor(const std::string& program) {
  return report_harness::TestDataPath(
      program == "velmora" || program == "orrindel" ? "spend_small.txt" : "parts.txt");
}

// The environment of a report run into `out_dir`, as report_harness::RunReport sets it.
std::vector<EnvVar> ReportEnv(const std::string& out_dir) {
  return {{"REPORT_OUTPUT_DIR", out_dir},
          {"REPORT_OPEN", "0"},
          {"REPORT_TRACE", std::nullopt},
          {"REPORT_PIVOT", std::nullopt}};
}

// An output folder holding an earlier report under the name the next run would take.
struct Folder {
  TempDir dir;
  std::string earlier;  // its name
  explicit Folder(const std::string& report_base) : earlier(report_base + ".xlsx") {
    WriteFile(dir.Join(earlier), kEarlierReport);
  }
};

// A failed run: status 1 (not a signal), nothing on stdout, one stderr line naming the
// program and the export and holding `reason`, and the folder as it was before.
void ExpectCleanFailure(const RunResult& r, const std::string& program, const std::string& path,
                        const Folder& folder, const std::string& reason, const std::string& row) {
  EXPECT_EQ(r.signal, 0) << row << "\n" << r.Describe();
  EXPECT_EQ(r.exit_status, 1) << row << "\n" << r.Describe();
  EXPECT_EQ(r.out, "") << row;
  std::vector<std::string> lines = r.ErrLines();
  EXPECT_EQ(lines.size(), 1u) << row << "\n" << r.Describe();
  std::string line = lines.empty() ? "" : lines[0];
  EXPECT_TRUE(line.starts_with(program + ": " + path + ": ")) << row << "\n" << line;
  EXPECT_NE(line.find(reason), std::string::npos) << row << ": no \"" << reason << "\" in\n"
                                                  << line;
  std::vector<std::string> files = report_harness::ListDir(folder.dir.path());
  EXPECT_EQ(files, std::vector<std::string>{folder.earlier})
      << row << " left " << report_harness::ListText(files);
  EXPECT_EQ(ReadFile(folder.dir.Join(folder.earlier)), kEarlierReport)
      << row << ": the earlier report changed";
}

// A successful run beside the earlier report: `second` written, the earlier one untouched.
// Returns the written report's bytes ("" when it is missing).
std::string ExpectWrittenBeside(const RunResult& r, const Folder& folder, const std::string& second,
                                const std::string& row) {
  EXPECT_EQ(r.exit_status, 0) << row << "\n" << r.Describe();
  std::vector<std::string> files = report_harness::ListDir(folder.dir.path());
  std::vector<std::string> expected = {folder.earlier, second};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected) << row << " left " << report_harness::ListText(files);
  EXPECT_EQ(ReadFile(folder.dir.Join(folder.earlier)), kEarlierReport)
      << row << ": the earlier report changed";
  struct stat st;
  return stat(folder.dir.Join(second).c_str(), &st) == 0 ? ReadFile(folder.dir.Join(second)) : "";
}

// --- A full disk -----------------------------------------------------------------------

// A spend export of `lines` lines whose texts hardly compress: each buyer is a different
// run of 64 letters, so that the workbook outgrows a small disk.
std::string IncompressibleExport(int lines) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out = "Supplier|Buyer|Country|Region|Total Cost\n";
  uint64_t state = 88172645463325252ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 1; i < lines; ++i) {
    std::string buyer;
    for (int k = 0; k < 64; ++k) buyer += kLetters[next() % 64];
    out += "S" + std::to_string(i % 40) + "|" + buyer + "|C" + std::to_string(i % 4) + "|" +
           (i % 2 ? "Americas" : "Europe") + "|" + std::to_string(next() % 100000) + ".25\n";
  }
  return out;
}

// A tmpfs of `size` mounted on a fresh folder for the guard's life.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& size) {
    ok_ = mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                ("size=" + size + ",mode=0755").c_str()) == 0;
  }
  ~SmallDisk() {
    if (ok_) umount2(dir_.path().c_str(), MNT_DETACH);
  }
  bool ok() const { return ok_; }
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  bool ok_ = false;
};

TEST(FaultsDisk, AFullDiskFailsTheRunAndLeavesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TempDir inputs;
  std::string path = inputs.Join("big.txt");
  WriteFile(path, IncompressibleExport(50000));
  for (std::string program : kPrograms) {
    std::string row = program + ", 2 MiB tmpfs";
    // The report needs more room than the disk has.
    TempDir roomy;
    RunResult sized = report_harness::RunReport(program, {path}, roomy.path()).result;
    ASSERT_EQ(sized.exit_status, 0) << row << "\n" << sized.Describe();
    struct stat st;
    ASSERT_EQ(stat(roomy.Join("big-" + program + ".xlsx").c_str(), &st), 0) << row;
    ASSERT_GT(st.st_size, 2 << 20) << row << ": the report would fit; the case proves nothing";

    SmallDisk disk("2m");
    if (!disk.ok()) GTEST_SKIP() << "tmpfs cannot be mounted here: " << std::strerror(errno);
    WriteFile(disk.path() + "/big-" + program + ".xlsx", kEarlierReport);
    RunResult r = report_harness::Run({report_harness::ProgramPath(program), path},
                                      {.env = ReportEnv(disk.path())});
    std::vector<std::string> files = report_harness::ListDir(disk.path());
    EXPECT_EQ(r.signal, 0) << row << "\n" << r.Describe();
    EXPECT_EQ(r.exit_status, 1) << row << "\n" << r.Describe();
    std::vector<std::string> lines = r.ErrLines();
    ASSERT_EQ(lines.size(), 1u) << row << "\n" << r.Describe();
    EXPECT_TRUE(lines[0].starts_with(program + ": " + path + ": ")) << row << "\n" << lines[0];
    EXPECT_NE(lines[0].find("No space left on device"), std::string::npos) << row << "\n"
                                                                           << lines[0];
    EXPECT_EQ(files, std::vector<std::string>{"big-" + program + ".xlsx"})
        << row << " left " << report_harness::ListText(files);
    EXPECT_EQ(ReadFile(disk.path() + "/big-" + program + ".xlsx"), kEarlierReport) << row;
  }
}

// --- A file-size limit -----------------------------------------------------------------

// Runs `program` on `path` into `out_dir` with RLIMIT_FSIZE at `limit` bytes; SIGXFSZ is
// ignored when `ignore_sigxfsz`, so that a write past the limit fails with EFBIG.
RunResult RunWithSizeLimit(const std::string& program, const std::string& path,
                           const std::string& out_dir, long limit, bool ignore_sigxfsz) {
  // A signal ignored when a program starts stays ignored across exec; prlimit sets the
  // limit and then execs the program.
  std::string script = ignore_sigxfsz ? "trap '' XFSZ; exec prlimit --fsize=\"$0\" -- \"$@\""
                                      : "exec prlimit --fsize=\"$0\" -- \"$@\"";
  return report_harness::Run(
      {"/bin/sh", "-c", script, std::to_string(limit), report_harness::ProgramPath(program), path},
      {.env = ReportEnv(out_dir)});
}

bool HasPrlimit() {
  return report_harness::Run({"/bin/sh", "-c", "command -v prlimit"}).exit_status == 0;
}

TEST(FaultsFileSize, EveryLimitBelowTheReportsSizeFailsCleanly) {
  if (!HasPrlimit()) GTEST_SKIP() << "prlimit (util-linux) is not installed";
  for (std::string program : kPrograms) {
    std::string path = FixtureFor(program);
    std::string base = StemOf(path) + "-" + program;
    Folder reference(base);
    RunResult unlimited = RunWithSizeLimit(program, path, reference.dir.path(), -1, true);
    ASSERT_EQ(unlimited.exit_status, 0) << program << "\n" << unlimited.Describe();
    const long size = static_cast<long>(ReadFile(reference.dir.Join(base + "-2.xlsx")).size());
    // About 60 limits from 0 to just below the size, and the size itself.
    std::vector<long> limits;
    for (long limit = 0; limit < size; limit += std::max(1L, size / 60)) limits.push_back(limit);
    limits.push_back(size - 1);
    for (long limit : limits) {
      std::string row = program + ", RLIMIT_FSIZE " + std::to_string(limit) + " of " +
                        std::to_string(size) + " bytes";
      Folder folder(base);
      RunResult r = RunWithSizeLimit(program, path, folder.dir.path(), limit, true);
      ExpectCleanFailure(r, program, path, folder, "File too large", row);
    }
    Folder folder(base);
    RunResult r = RunWithSizeLimit(program, path, folder.dir.path(), size, true);
    std::string row = program + ", RLIMIT_FSIZE at the report's size";
    EXPECT_EQ(ExpectWrittenBeside(r, folder, base + "-2.xlsx", row),
              ReadFile(reference.dir.Join(base + "-2.xlsx")))
        << row;
  }
}

// Where SIGXFSZ keeps its default action, a write past the limit would end the program with
// its temporary file left behind; the program ignores the signal while it writes, so the
// write fails with EFBIG and the run fails as cleanly as with the signal ignored.
TEST(FaultsFileSize, TheFileSizeSignalLeavesNoTemporaryFile) {
  if (!HasPrlimit()) GTEST_SKIP() << "prlimit (util-linux) is not installed";
  for (std::string program : kPrograms) {
    std::string path = FixtureFor(program);
    std::string base = StemOf(path) + "-" + program;
    Folder folder(base);
    RunResult r = RunWithSizeLimit(program, path, folder.dir.path(), 4096, false);
    ExpectCleanFailure(r, program, path, folder, "File too large",
                       program + ", RLIMIT_FSIZE 4096 with SIGXFSZ's default action");
  }
}

// --- One failing call ------------------------------------------------------------------

std::vector<EnvVar> ShimEnv(const std::string& out_dir, std::vector<EnvVar> faults) {
  std::vector<EnvVar> env = ReportEnv(out_dir);
  env.push_back({"LD_PRELOAD", WRITE_FAULT_SHIM});
  // A sanitizer build wants its runtime first among the preloaded libraries.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back({"ASAN_OPTIONS",
                 std::string(asan ? asan : "") + (asan ? ":" : "") + "verify_asan_link_order=0"});
  for (const char* name :
       {"FAULT_CALL", "FAULT_AT", "FAULT_ERRNO", "FAULT_NOLINK", "FAULT_COUNT_FILE"}) {
    env.push_back({name, std::nullopt});
  }
  env.insert(env.end(), faults.begin(), faults.end());
  return env;
}

// How the output folder's file system behaves: as it is (the workbook is an unnamed file
// linked into place), without unnamed files (a named temporary, linked into place), or
// without hard links (a named temporary, renamed into place).
enum class FileSystem { kAsItIs, kNoUnnamedFiles, kNoHardLinks };

struct ShimCase {
  const char* name;
  const char* call;    // FAULT_CALL
  const char* error;   // FAULT_ERRNO
  const char* reason;  // what the stderr line holds
  FileSystem file_system = FileSystem::kAsItIs;
};

const ShimCase kShimCases[] = {
    {"opening the folder or the temporary file fails with EIO", "open", "EIO",
     "Input/output error"},
    {"opening the folder or the temporary file fails with EACCES", "open", "EACCES",
     "Permission denied"},
    {"write fails with EIO", "write", "EIO", "cannot write the workbook: Input/output error"},
    {"write fails with ENOSPC", "write", "ENOSPC",
     "cannot write the workbook: No space left on device"},
    {"fsync fails with EIO", "fsync", "EIO", "cannot flush the workbook to disk"},
    {"close fails with EIO", "close", "EIO", "cannot finish writing the workbook"},
    {"close fails with ENOSPC", "close", "ENOSPC", "No space left on device"},
    {"linkat fails with EIO", "linkat", "EIO", "cannot name the workbook"},
    {"linkat fails with ENOSPC", "linkat", "ENOSPC", "cannot name the workbook"},
    {"no unnamed files, opening fails with EIO", "open", "EIO", "Input/output error",
     FileSystem::kNoUnnamedFiles},
    {"no unnamed files, write fails with ENOSPC", "write", "ENOSPC",
     "cannot write the workbook: No space left on device", FileSystem::kNoUnnamedFiles},
    {"no unnamed files, fsync fails with EIO", "fsync", "EIO", "cannot flush the workbook to disk",
     FileSystem::kNoUnnamedFiles},
    {"no unnamed files, close fails with EIO", "close", "EIO", "cannot finish writing the workbook",
     FileSystem::kNoUnnamedFiles},
    {"no unnamed files, linkat fails with EIO", "linkat", "EIO", "cannot name the workbook",
     FileSystem::kNoUnnamedFiles},
    {"no hard links, renameat2 fails with EIO", "rename", "EIO", "cannot name the workbook",
     FileSystem::kNoHardLinks},
    {"no hard links, renameat2 fails with ENOSPC", "rename", "ENOSPC", "cannot name the workbook",
     FileSystem::kNoHardLinks},
};

TEST(FaultsShim, EveryFailedCallInTheOutputFolderLeavesItAsItWas) {
  for (std::string program : kPrograms) {
    std::string path = FixtureFor(program);
    std::string base = StemOf(path) + "-" + program;
    for (const ShimCase& c : kShimCases) {
      std::vector<EnvVar> mode;
      if (c.file_system == FileSystem::kNoUnnamedFiles) mode.push_back({"FAULT_NOTMPFILE", "1"});
      if (c.file_system == FileSystem::kNoHardLinks) mode.push_back({"FAULT_NOLINK", "1"});
      // Count the calls first: a run that fails none of them.
      TempDir scratch;
      Folder counted(base);
      std::vector<EnvVar> count_env = mode;
      count_env.push_back({"FAULT_AT", "0"});
      count_env.push_back({"FAULT_COUNT_FILE", scratch.Join("counts")});
      RunResult r = report_harness::Run({report_harness::ProgramPath(program), path},
                                        {.env = ShimEnv(counted.dir.path(), count_env)});
      std::string reference =
          ExpectWrittenBeside(r, counted, base + "-2.xlsx", program + ", " + c.name + ", counting");
      ASSERT_NE(reference, "") << program << ", " << c.name;
      std::map<std::string, long> counts = ReadCounts(scratch.Join("counts"));
      long total = counts[c.call];
      ASSERT_GT(total, 0) << program << ", " << c.name << ": no " << c.call << " call counted";
      if (c.file_system != FileSystem::kNoHardLinks) {
        // The folder, then the workbook's file in it (unnamed or a named temporary).
        EXPECT_EQ(counts["open"], 2) << program;
        // A link to the taken name, refused as existing, and one to the free name.
        EXPECT_EQ(counts["linkat"], 2) << program;
        EXPECT_EQ(counts["fsync"], 2) << program << ": the file's and the folder's";
        EXPECT_EQ(counts["close"], 2) << program << ": the file's and the folder's";
      }
      for (long n = 1; n <= total; ++n) {
        std::string row = program + ", " + c.name + ", call " + std::to_string(n) + " of " +
                          std::to_string(total);
        std::vector<EnvVar> faults = mode;
        faults.push_back({"FAULT_CALL", c.call});
        faults.push_back({"FAULT_AT", std::to_string(n)});
        faults.push_back({"FAULT_ERRNO", c.error});
        Folder folder(base);
        RunResult run = report_harness::Run({report_harness::ProgramPath(program), path},
                                            {.env = ShimEnv(folder.dir.path(), faults)});
        // The folder's own close comes after the workbook is complete, named and flushed:
        // the report stands, whole, and the run succeeds. A failed flush of the folder
        // fails the run and takes the new name away again.
        bool after_naming = std::string(c.call) == "close" && n == total;
        if (after_naming) {
          EXPECT_EQ(ExpectWrittenBeside(run, folder, base + "-2.xlsx", row), reference) << row;
        } else {
          ExpectCleanFailure(run, program, path, folder, c.reason, row);
        }
      }
    }
  }
}

// A file system without hard links refuses linkat with EPERM, EXDEV, EMLINK or EOPNOTSUPP;
// the workbook is then named by a rename that never replaces, and the report is written.
TEST(FaultsShim, WithoutHardLinksTheRenameNamesTheWorkbook) {
  const char* kRefusals[] = {"EPERM", "EXDEV", "EMLINK", "EOPNOTSUPP"};
  for (std::string program : kPrograms) {
    std::string path = FixtureFor(program);
    std::string base = StemOf(path) + "-" + program;
    Folder reference(base);
    RunResult plain = report_harness::Run({report_harness::ProgramPath(program), path},
                                          {.env = ReportEnv(reference.dir.path())});
    std::string expected = ExpectWrittenBeside(plain, reference, base + "-2.xlsx", program);
    for (const char* refusal : kRefusals) {
      std::string row = program + ", the first linkat refused with " + refusal;
      Folder folder(base);
      RunResult r = report_harness::Run(
          {report_harness::ProgramPath(program), path},
          {.env =
               ShimEnv(folder.dir.path(),
                       {{"FAULT_CALL", "linkat"}, {"FAULT_AT", "1"}, {"FAULT_ERRNO", refusal}})});
      EXPECT_EQ(ExpectWrittenBeside(r, folder, base + "-2.xlsx", row), expected) << row;
    }
    std::string row = program + ", every linkat refused";
    Folder folder(base);
    RunResult r = report_harness::Run({report_harness::ProgramPath(program), path},
                                      {.env = ShimEnv(folder.dir.path(), {{"FAULT_NOLINK", "1"}})});
    EXPECT_EQ(ExpectWrittenBeside(r, folder, base + "-2.xlsx", row), expected) << row;
  }
}

}  // namespace
