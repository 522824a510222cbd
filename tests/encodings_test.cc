// An export saved in any of the encodings that tools write gives the very workbook of its
// Windows-1252 version, byte for byte: UTF-8 with and without a byte-order mark, and
// UTF-16 with a mark in either byte order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/report_harness.h"

namespace {

using report_harness::TempDir;

// Code points of UTF-8 text (the test's own literals: valid, no check needed).
std::vector<char32_t> CodePoints(const std::string& utf8) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<size_t>(n);
  }
  return out;
}

// Latin-1 letters and the euro sign: all of them in Windows-1252.
std::string Windows1252(const std::string& utf8) {
  std::string out;
  for (char32_t cp : CodePoints(utf8)) out += static_cast<char>(cp == U'\u20AC' ? 0x80 : cp);
  return out;
}

std::string Utf16(const std::string& utf8, bool big_endian) {
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char32_t cp : CodePoints(utf8)) {
    char hi = static_cast<char>(cp >> 8), lo = static_cast<char>(cp & 0xFF);
    out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// A spend export in the chart's layout, with accented names in every grouping column.
std::string SpendExport() {
  const char* suppliers[] = {"Société Générale", "Müller GmbH", "Ørsted A/S", "Señor Café"};
  const char* countries[] = {"Brésil", "Canadá",     "Chili",  "Pérou",
                             "France", "Österreich", "España", "Île de Man"};
  std::string out = "Fournisseur|Acheteur|Pays|Région|Coût total (€)\r\n";
  for (const char* s : suppliers) {
    for (int c = 0; c < 8; ++c) {
      out += std::string(s) + "|Zoë|" + countries[c] + "|" + (c < 4 ? "Amériques" : "Europe €") +
             "|" + std::to_string(100 + c) + ".50\r\n";
    }
  }
  return out;
}

TEST(EncodingsTest, EveryEncodingGivesTheWorkbookOfWindows1252) {
  const std::string text = SpendExport();
  const struct {
    const char* name;
    std::string bytes;
  } encodings[] = {
      {"Windows-1252", Windows1252(text)},
      {"UTF-8 without a mark", text},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + text},
      {"UTF-16 LE", Utf16(text, false)},
      {"UTF-16 BE", Utf16(text, true)},
  };
  for (const char* program : {"velmora", "corvane"}) {
    std::string reference;
    for (const auto& e : encodings) {
      TempDir in, out;
      std::string path = in.Join("spend.txt");  // one name: the workbook holds it
      report_harness::WriteFile(path, e.bytes);
      auto run = report_harness::RunReport(program, {path}, out.path());
      std::string tag = std::string(program) + ", " + e.name;
      ASSERT_EQ(run.result.exit_status, 0) << tag << "\n" << run.result.Describe();
      std::string xlsx = out.Join(std::string("spend-") + program + ".xlsx");
      std::string workbook = report_harness::ReadFile(xlsx);
      if (reference.empty()) {
        // The Windows-1252 version itself is read right: names, items, chart sheet.
        std::vector<std::string> got = report_harness::Readback(
            xlsx, {"worksheets/spend/cells/A2/value", "worksheets/spend/cells/E1/value",
                   "worksheets/spend/cells/D2/value", "sheets"});
        EXPECT_EQ(got[0], "\"Société Générale\"") << tag;
        EXPECT_EQ(got[1], "\"Coût total (€)\"") << tag;
        EXPECT_EQ(got[2], "\"Amériques\"") << tag;
        if (std::string(program) == "velmora") {
          EXPECT_EQ(got[3], "[\"Amériques Vs. Europe €\", \"Sheet1\", \"spend\"]") << tag;
        }
        reference = workbook;
      } else {
        EXPECT_TRUE(workbook == reference) << tag << ": the workbook differs from Windows-1252's";
      }
    }
  }
}

}  // namespace
