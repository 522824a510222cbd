// The command-line contract of the four report programs, run as a user runs them:
// exit status, what goes to stdout and stderr, and what is left in the output folder.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/report_harness.h"

namespace {

using report_harness::kPrograms;
using report_harness::ListText;
using report_harness::ReadFile;
using report_harness::RealPath;
using report_harness::RegexEscape;
using report_harness::ReportRun;
using report_harness::RunOptions;
using report_harness::RunReport;
using report_harness::StemOf;
using report_harness::TempDir;
using report_harness::TestDataPath;

constexpr uid_t kNobody = 65534;

// The export each program can build its report from (the spend reports need the
// two-regions-by-four-countries shape their chart reads).
std::string FixtureFor(const std::string& program) {
  return TestDataPath(program == "velmora" || program == "orrindel" ? "spend_small.txt"
                                                                    : "parts.txt");
}

// A failed run: status 1, nothing on stdout, one stderr line naming the program and
// the file and then the failing call: "program: path: Object.Member (kind): reason".
void ExpectFailureNaming(const ReportRun& run, const std::string& program, const std::string& path,
                         const std::string& row) {
  EXPECT_EQ(run.result.exit_status, 1) << row << "\n" << run.result.Describe();
  EXPECT_EQ(run.result.out, "") << row;
  std::vector<std::string> lines = run.result.ErrLines();
  ASSERT_EQ(lines.size(), 1u) << row << "\n" << run.result.Describe();
  EXPECT_TRUE(run.result.err.ends_with("\n")) << row;
  std::regex form("^" + RegexEscape(program + ": " + path + ": ") + R"(\S+ \([^)]+\): .+$)");
  EXPECT_TRUE(std::regex_match(lines[0], form)) << row << "\n" << lines[0];
  EXPECT_EQ(run.files, std::vector<std::string>{}) << row << " left " << ListText(run.files);
}

TEST(CliTest, NoArgumentIsUsageAndWritesNothing) {
  for (std::string program : kPrograms) {
    TempDir out;
    ReportRun run = RunReport(program, {}, out.path());
    EXPECT_EQ(run.result.exit_status, 2) << program << "\n" << run.result.Describe();
    EXPECT_EQ(run.result.out, "") << program;
    EXPECT_NE(run.result.err.find("Usage: " + program + " "), std::string::npos) << program << "\n"
                                                                                 << run.result.err;
    EXPECT_EQ(run.files, std::vector<std::string>{}) << program;
  }
}

TEST(CliTest, HelpAndVersionGoToStdout) {
  struct {
    const char* arg;
    const char* stdout_pattern;  // with PROGRAM for the program's name
  } cases[] = {
      {"--help", R"(^Usage: PROGRAM EXPORT-FILE\n[\s\S]*REPORT_OUTPUT_DIR[\s\S]*\n$)"},
      {"--version", R"(^PROGRAM [0-9]+\.[0-9]+\.[0-9]+\n$)"},
  };
  for (std::string program : kPrograms) {
    for (const auto& c : cases) {
      std::string row = program + " " + c.arg;
      TempDir out;
      ReportRun run = RunReport(program, {c.arg}, out.path());
      EXPECT_EQ(run.result.exit_status, 0) << row << "\n" << run.result.Describe();
      std::regex pattern(std::regex_replace(c.stdout_pattern, std::regex("PROGRAM"), program));
      EXPECT_TRUE(std::regex_match(run.result.out, pattern)) << row << "\n" << run.result.out;
      EXPECT_EQ(run.result.err, "") << row;
      EXPECT_EQ(run.files, std::vector<std::string>{}) << row;
    }
  }
}

// Whether `program` can be started as nobody at all (its folder may be closed to it).
bool RunsAsNobody(const std::string& program) {
  try {
    RunOptions as_nobody;
    as_nobody.uid = kNobody;
    as_nobody.gid = kNobody;
    return report_harness::Run({report_harness::ProgramPath(program), "--version"}, as_nobody)
               .exit_status == 0;
  } catch (const std::exception&) {
    return false;
  }
}

TEST(CliTest, AnExportThatCannotBeOpenedFailsNamingIt) {
  struct {
    const char* name;
    bool directory;                      // make the path a folder rather than leave it missing
    const char* before;                  // text before the path in its argument
    const char* after;                   // text after the path in its argument
    std::vector<std::string> more = {};  // the arguments after it
  } cases[] = {
      {"missing file", false, "", ""},
      {"missing file, then a second argument", false, "", "", {"second.txt"}},
      {"missing file, with a blank and a word in its argument", false, "", " second.txt"},
      {"missing file, with blanks and a tab before it in its argument", false, " \t ", ""},
      {"a directory", true, "", ""},
  };
  for (std::string program : kPrograms) {
    for (const auto& c : cases) {
      std::string row = program + ", " + c.name;
      TempDir inputs, out;
      std::string path = inputs.Join("export.txt");
      if (c.directory) mkdir(path.c_str(), 0755);
      std::vector<std::string> args = {c.before + path + c.after};
      args.insert(args.end(), c.more.begin(), c.more.end());
      ReportRun run = RunReport(program, args, out.path());
      ExpectFailureNaming(run, program, c.before + path + c.after, row);
    }
  }
}

// A FIFO is refused at once, without waiting for a writer.
TEST(CliTest, AFifoFailsNamingIt) {
  for (std::string program : kPrograms) {
    TempDir inputs, out;
    std::string fifo = inputs.Join("export.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ReportRun piped = RunReport(program, {fifo}, out.path());
    ExpectFailureNaming(piped, program, fifo, program + ", a FIFO");
    EXPECT_NE(piped.result.err.find("FIFO"), std::string::npos) << piped.result.err;
  }
}

// A first argument that cannot be the export's path stops the program before anything
// starts, with one line saying why.
TEST(CliTest, AnExportPathTheCommandLineCannotCarryIsUsage) {
  struct {
    const char* argument;
    const char* says;
  } cases[] = {
      {"", ": the export's path is empty\n"},
      {"say \"hi\" now.txt", " holds a double quote before a blank, which the command line cannot"},
  };
  for (std::string program : kPrograms) {
    for (const auto& c : cases) {
      std::string row = program + " '" + c.argument + "'";
      TempDir out;
      ReportRun run = RunReport(program, {c.argument, FixtureFor(program)}, out.path());
      EXPECT_EQ(run.result.exit_status, 2) << row << "\n" << run.result.Describe();
      EXPECT_EQ(run.result.out, "") << row;
      EXPECT_EQ(run.result.ErrLines().size(), 1u) << row << "\n" << run.result.Describe();
      EXPECT_TRUE(run.result.err.starts_with(program + ": ")) << row << "\n" << run.result.err;
      EXPECT_NE(run.result.err.find(c.says), std::string::npos) << row << "\n" << run.result.err;
      EXPECT_EQ(run.files, std::vector<std::string>{}) << row;
    }
  }
}

TEST(CliTest, AnUnreadableExportFailsNamingIt) {
  RunOptions options;
  if (geteuid() == 0) {
    // root reads any file: the case needs a user whom the file's mode shuts out.
    if (!RunsAsNobody(kPrograms[0])) {
      GTEST_SKIP() << "the programs cannot be started as user " << kNobody;
    }
    options.uid = kNobody;
    options.gid = kNobody;
  }
  for (std::string program : kPrograms) {
    TempDir inputs, out;
    // Open to every user, so that a run as nobody reaches the file and could write.
    chmod(inputs.path().c_str(), 0755);
    chmod(out.path().c_str(), 0777);
    std::string path = inputs.Join("locked.txt");
    report_harness::WriteFile(path, ReadFile(FixtureFor(program)));
    chmod(path.c_str(), 0);
    if (geteuid() != 0 && access(path.c_str(), R_OK) == 0) {
      GTEST_SKIP() << "this user reads files of mode 000";
    }
    ReportRun run = RunReport(program, {path}, out.path(), options);
    ExpectFailureNaming(run, program, path, program + ", unreadable file");
  }
}

// The report a successful run wrote: status 0, the absolute path as stdout's last line.
void ExpectWrote(const ReportRun& run, const std::string& out_dir, const std::string& name,
                 const std::string& row) {
  EXPECT_EQ(run.result.exit_status, 0) << row << "\n" << run.result.Describe();
  std::vector<std::string> lines = run.result.OutLines();
  ASSERT_FALSE(lines.empty()) << row << "\n" << run.result.Describe();
  EXPECT_EQ(lines.back(), RealPath(out_dir) + "/" + name) << row;
}

// The export's stem names both the workbook and its data sheet, taken by one rule: the
// file name without the extension from its last dot, where a leading dot starts none.
TEST(CliTest, TheExportsStemNamesTheWorkbookAndItsDataSheet) {
  const struct {
    const char* file;
    const char* stem;
  } cases[] = {
      {".name", ".name"},
      {"stock.2005.txt", "stock.2005"},
      {"plain", "plain"},
  };
  for (std::string program : kPrograms) {
    for (const auto& c : cases) {
      std::string row = program + ", " + c.file;
      TempDir inputs, out;
      std::string path = inputs.Join(c.file);
      report_harness::WriteFile(path, ReadFile(FixtureFor(program)));
      ReportRun run = RunReport(program, {path}, out.path());
      std::string name = std::string(c.stem) + "-" + program + ".xlsx";
      ExpectWrote(run, out.path(), name, row);
      ASSERT_EQ(run.files, std::vector<std::string>{name})
          << row << " left " << ListText(run.files);
      std::string sheets = report_harness::Readback(out.Join(name), {"sheets"})[0];
      EXPECT_NE(sheets.find(std::string("\"") + c.stem + "\""), std::string::npos)
          << row << ": " << sheets;
    }
  }
}

// The programs' arguments are carried to the command line quoted: an argument with
// blanks is one path, and so is one with double quotes in it after its last blank.
TEST(CliTest, APathWithBlanksOrQuotesIsOneArgument) {
  struct {
    const char* name;
    const char* folder;  // under a fresh folder, "" for none
    const char* file;
  } cases[] = {
      {"a folder with blanks", "my  exports", "inv.txt"},
      {"a file name with a blank and a tab", "", "inv \tmarch.txt"},
      {"a double quote after the last blank", "my exports", "o\"brien.txt"},
      {"a name that begins with a double quote", "", "\"draft\".txt"},
  };
  for (std::string program : kPrograms) {
    for (const auto& c : cases) {
      std::string row = program + ", " + c.name;
      TempDir inputs, out;
      std::string folder = *c.folder ? inputs.Join(c.folder) : inputs.path();
      if (*c.folder) mkdir(folder.c_str(), 0755);
      std::string path = folder + "/" + c.file;
      report_harness::WriteFile(path, ReadFile(FixtureFor(program)));
      ReportRun run = RunReport(program, {path, "second.txt"}, out.path());
      std::string name = StemOf(path) + "-" + program + ".xlsx";
      ExpectWrote(run, out.path(), name, row);
      EXPECT_EQ(run.files, std::vector<std::string>{name})
          << row << " left " << ListText(run.files);
    }
  }
}

TEST(CliTest, OnlyTheFirstArgumentIsTheExport) {
  struct {
    const char* name;
    std::vector<std::string> after;  // the arguments after the path
  } cases[] = {
      {"path and a second argument", {"extra.txt"}},
      {"path and a second argument that the command line cannot carry", {"say \"hi\" now.txt"}},
      {"path and an empty argument", {"", "extra.txt"}},
  };
  for (std::string program : kPrograms) {
    for (const auto& c : cases) {
      std::string row = program + ", " + c.name;
      TempDir out;
      std::string path = FixtureFor(program);
      std::vector<std::string> args = {path};
      args.insert(args.end(), c.after.begin(), c.after.end());
      ReportRun run = RunReport(program, args, out.path());
      std::string name = StemOf(path) + "-" + program + ".xlsx";
      ExpectWrote(run, out.path(), name, row);
      EXPECT_EQ(run.files, std::vector<std::string>{name})
          << row << " left " << ListText(run.files);
    }
  }
}

TEST(CliTest, AnExistingReportIsNeverReplaced) {
  struct {
    std::vector<std::string> existing;  // suffixes of reports already there
    const char* expected;               // suffix of the report the run writes
  } cases[] = {
      {{""}, "-2"},
      {{"", "-2"}, "-3"},
      {{"", "-3"}, "-2"},
  };
  const std::string kOldBytes = "an earlier report, not to be touched\n";
  for (std::string program : kPrograms) {
    for (const auto& c : cases) {
      TempDir out;
      std::string path = FixtureFor(program);
      std::string base = StemOf(path) + "-" + program;
      std::vector<std::string> expected_files;
      std::string row = program + ", existing";
      for (const std::string& suffix : c.existing) {
        report_harness::WriteFile(out.Join(base + suffix + ".xlsx"), kOldBytes + suffix);
        expected_files.push_back(base + suffix + ".xlsx");
        row += " '" + suffix + "'";
      }
      std::string name = base + c.expected + ".xlsx";
      expected_files.push_back(name);
      std::sort(expected_files.begin(), expected_files.end());

      ReportRun run = RunReport(program, {path}, out.path());
      ExpectWrote(run, out.path(), name, row);
      EXPECT_EQ(run.files, expected_files) << row << " left " << ListText(run.files);
      for (const std::string& suffix : c.existing) {
        EXPECT_EQ(ReadFile(out.Join(base + suffix + ".xlsx")), kOldBytes + suffix)
            << row << ": " << base + suffix + ".xlsx changed";
      }
    }
  }
}

TEST(CliTest, OutputFolderSetting) {
  for (std::string program : kPrograms) {
    std::string path = FixtureFor(program);
    std::string name = StemOf(path) + "-" + program + ".xlsx";
    {
      // Without REPORT_OUTPUT_DIR the report goes to the current folder.
      TempDir cwd;
      RunOptions options;
      options.cwd = cwd.path();
      options.env = {{"REPORT_OUTPUT_DIR", std::nullopt}};
      ReportRun run = RunReport(program, {path}, cwd.path(), options);
      std::string row = program + ", no REPORT_OUTPUT_DIR";
      ExpectWrote(run, cwd.path(), name, row);
      EXPECT_EQ(run.files, std::vector<std::string>{name})
          << row << " left " << ListText(run.files);
    }
    {
      // A folder that does not exist fails the run, and nothing is written anywhere.
      TempDir cwd;
      RunOptions options;
      options.cwd = cwd.path();
      ReportRun run = RunReport(program, {path}, cwd.Join("no-such-folder"), options);
      std::string row = program + ", REPORT_OUTPUT_DIR missing";
      EXPECT_EQ(run.result.exit_status, 1) << row << "\n" << run.result.Describe();
      EXPECT_EQ(run.result.ErrLines().size(), 1u) << row << "\n" << run.result.Describe();
      EXPECT_TRUE(run.result.err.starts_with(program + ": " + path + ": ")) << row;
      EXPECT_EQ(report_harness::ListDir(cwd.path()), std::vector<std::string>{}) << row;
    }
  }
}

}  // namespace
