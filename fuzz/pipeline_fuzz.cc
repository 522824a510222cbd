// Runs whole reports on arbitrary export bytes: the bytes become a file in a private
// folder, then corvane, velmora and tessival each run on it as their main does, one run
// after another in this process, writing into a private output folder. A run that
// succeeds leaves exactly one workbook there, a zip file; a run that fails leaves
// nothing. The folders live on a memory file system when there is one, so that the runs
// do not wear a disk.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "corvane/duplicate_parts_module.h"
#include "fuzz/fuzz_check.h"
#include "launcher/launcher.h"
#include "tessival/m_tessival.h"
#include "velmora/report_generator.h"

namespace {

std::string g_root, g_input, g_output;

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  FUZZ_CHECK(d != nullptr, "cannot list " + dir);
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

void RemoveAll() {
  for (const std::string& name : Entries(g_output)) unlink((g_output + "/" + name).c_str());
  unlink(g_input.c_str());
  rmdir(g_output.c_str());
  rmdir(g_root.c_str());
}

void RunOne(const char* program, void (*build_report)()) {
  std::string arg0 = program, arg1 = g_input;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  int status = launcher::Main(2, argv, program, "", build_report);
  std::fflush(stdout);
  std::fflush(stderr);
  FUZZ_CHECK(status == 0 || status == 1, std::string(program) + " exited with a usage status");

  std::vector<std::string> names = Entries(g_output);
  std::string listing;
  for (const std::string& n : names) listing += " " + n;
  if (status != 0) {
    FUZZ_CHECK(names.empty(), std::string(program) + " failed but left files:" + listing);
    return;
  }
  FUZZ_CHECK(names.size() == 1, std::string(program) + " left other than one file:" + listing);
  const std::string& name = names[0];
  FUZZ_CHECK(name.size() > 5 && name.compare(name.size() - 5, 5, ".xlsx") == 0,
             std::string(program) + " wrote " + name);
  std::string path = g_output + "/" + name;
  FILE* f = std::fopen(path.c_str(), "rb");
  FUZZ_CHECK(f != nullptr, "cannot read " + path);
  char head[4] = {};
  size_t got = std::fread(head, 1, 4, f);
  std::fclose(f);
  FUZZ_CHECK(got == 4 && std::string(head, 4) == std::string("PK\x03\x04", 4),
             std::string(program) + " wrote a workbook that is no zip file");
  unlink(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  struct stat st;
  std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "";
  if (base.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    base = tmp && *tmp ? tmp : "/tmp";
  }
  std::string pattern = base + "/reports-pipeline-fuzz-XXXXXX";
  FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr, "cannot create a folder under " + base);
  g_root = pattern;
  g_input = g_root + "/export.txt";
  g_output = g_root + "/out";
  FUZZ_CHECK(mkdir(g_output.c_str(), 0700) == 0, "cannot create " + g_output);
  setenv("REPORT_OUTPUT_DIR", g_output.c_str(), 1);
  setenv("REPORT_OPEN", "0", 1);
  unsetenv("REPORT_TRACE");
  unsetenv("REPORT_TIMINGS");
  unsetenv("REPORT_PIVOT");
  unsetenv("REPORT_THREADS");
  std::atexit(RemoveAll);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(g_input.c_str(), "wb");
  FUZZ_CHECK(f != nullptr, "cannot create " + g_input);
  FUZZ_CHECK(std::fwrite(data, 1, size, f) == size, "cannot write " + g_input);
  FUZZ_CHECK(std::fclose(f) == 0, "cannot write " + g_input);
  RunOne("corvane", corvane::BuildReport);
  RunOne("velmora", velmora::BuildReport);
  RunOne("tessival", tessival::BuildReport);
  return 0;
}
