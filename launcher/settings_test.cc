/*
 * Checks which values ReadSettings accepts, what they set, and the exact message for those it
 * refuses. Each case is a small map that stands in for the environment, so the variables of the
 * machine running the tests have no influence. The messages are compared whole, so rewording a
 * setting's description in the table of settings.cc means changing the text here too. The cases
 * for the viewer and for REPORT_APPLICATION expect the behaviour of a system other than Windows.
 */
#include "launcher/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Environment = std::map<std::string, std::string>;

// What one call gave back. `settings` counts only when `ok` is true, as a refusal can leave it
// partly filled; `error` stays empty on success.
struct Read {
  bool ok;
  launcher::Settings settings;
  std::string error;
};

Read ReadFrom(const Environment& env) {
  Read r;
  // The lookup borrows both the map and the text of its entries. That holds because `env` outlives
  // the call and ReadSettings does not keep the lookup.
  r.ok = launcher::ReadSettings(
      [&env](const char* name) {
        auto it = env.find(name);
        // A missing name has to give nullptr, not "": the desktop test in ReadSettings asks only
        // whether DISPLAY or WAYLAND_DISPLAY is there at all.
        return it == env.end() ? nullptr : it->second.c_str();
      },
      &r.settings, &r.error);
  return r;
}

TEST(SettingsTest, AcceptedValues) {
  // The rows fill these members by position, so a new member needs a value at the same place in
  // every row. A row without a display variable expects `open_in_viewer` to be false, even with
  // REPORT_OPEN set to 1.
  struct {
    Environment env;
    std::string output_dir;
    bool pivot_parts, open_in_viewer;
    int threads;
    std::string trace;
    bool timings;
  } cases[] = {
      {{}, "", true, false, 0, "", false},
      // Empty counts as unset.
      {{{"REPORT_THREADS", ""}, {"REPORT_PIVOT", ""}, {"REPORT_OPEN", ""}, {"DISPLAY", ":0"}},
       "",
       true,
       true,
       0,
       "",
       false},
      {{{"REPORT_OUTPUT_DIR", "out dir"}, {"REPORT_TRACE", "-"}},
       "out dir",
       true,
       false,
       0,
       "-",
       false},
      {{{"REPORT_PIVOT", "cells"}, {"REPORT_THREADS", "1"}, {"REPORT_TIMINGS", "1"}},
       "",
       false,
       false,
       1,
       "",
       true},
      {{{"REPORT_PIVOT", "table"}, {"REPORT_THREADS", "256"}, {"REPORT_TIMINGS", "0"}},
       "",
       true,
       false,
       256,
       "",
       false},
      {{{"REPORT_THREADS", "0"}}, "", true, false, 0, "", false},
      // The viewer opens only on a desktop, and not with REPORT_OPEN=0.
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, "", true, true, 0, "", false},
      {{{"DISPLAY", ":0"}, {"REPORT_OPEN", "1"}}, "", true, true, 0, "", false},
      {{{"DISPLAY", ":0"}, {"REPORT_OPEN", "0"}}, "", true, false, 0, "", false},
      {{{"REPORT_OPEN", "1"}}, "", true, false, 0, "", false},
      // The builtin engine, the only application here, by either name.
      {{{"REPORT_APPLICATION", "builtin"}}, "", true, false, 0, "", false},
      {{{"REPORT_APPLICATION", "auto"}}, "", true, false, 0, "", false},
  };
  for (const auto& c : cases) {
    Read r = ReadFrom(c.env);
    // The printed environment tells which row failed, as all rows share the same checks.
    std::string row = ::testing::PrintToString(c.env);
    // Stops the test at a refused row, since comparing partly read settings would only add
    // misleading failures. The checks after it let the remaining members and rows run on.
    ASSERT_TRUE(r.ok) << row << ": " << r.error;
    EXPECT_EQ(r.settings.application.output_dir, c.output_dir) << row;
    EXPECT_EQ(r.settings.application.pivot_parts, c.pivot_parts) << row;
    EXPECT_EQ(r.settings.application.open_in_viewer, c.open_in_viewer) << row;
    EXPECT_EQ(r.settings.application.threads, c.threads) << row;
    EXPECT_EQ(r.settings.trace, c.trace) << row;
    EXPECT_EQ(r.settings.timings, c.timings) << row;
  }
}

// Each refusal names the setting, the value as given (on one line) and what it takes.
TEST(SettingsTest, RefusedValuesNameTheSettingAndWhatItTakes) {
  // The common end of the messages for REPORT_THREADS, so that a row shows only the value and its
  // quoting.
  const std::string threads =
      "; it takes a whole number of compression threads from 1 to 256, or 0 for as many as the "
      "machine has (as when unset)";
  struct {
    Environment env;
    std::string error;
  } cases[] = {
      {{{"REPORT_THREADS", "abc"}}, "REPORT_THREADS is \"abc\"" + threads},
      {{{"REPORT_THREADS", "-1"}}, "REPORT_THREADS is \"-1\"" + threads},
      {{{"REPORT_THREADS", "257"}}, "REPORT_THREADS is \"257\"" + threads},
      {{{"REPORT_THREADS", "4x"}}, "REPORT_THREADS is \"4x\"" + threads},
      {{{"REPORT_THREADS", " 4"}}, "REPORT_THREADS is \" 4\"" + threads},
      {{{"REPORT_THREADS", "99999999999"}}, "REPORT_THREADS is \"99999999999\"" + threads},
      {{{"REPORT_PIVOT", "garbage"}},
       "REPORT_PIVOT is \"garbage\"; it takes cells (the pivot sheet's cells and formats without "
       "the live pivot table) or table (the live pivot table, as when unset)"},
      {{{"REPORT_PIVOT", "Cells"}},
       "REPORT_PIVOT is \"Cells\"; it takes cells (the pivot sheet's cells and formats without "
       "the live pivot table) or table (the live pivot table, as when unset)"},
      {{{"REPORT_OPEN", "maybe"}},
       "REPORT_OPEN is \"maybe\"; it takes 0 (only write the workbook) or 1 (open it on a "
       "desktop, as when unset)"},
      {{{"REPORT_TIMINGS", "yes"}},
       "REPORT_TIMINGS is \"yes\"; it takes 1 (print the time of each phase on standard error) "
       "or 0 (as when unset)"},
      {{{"REPORT_OUTPUT_DIR", "out\nx"}},
       "REPORT_OUTPUT_DIR is \"out\\u000Ax\"; it takes the path of the folder the workbook goes "
       "to, without a line break (unset: the current folder)"},
      {{{"REPORT_OUTPUT_DIR", "out\r"}},
       "REPORT_OUTPUT_DIR is \"out\\u000D\"; it takes the path of the folder the workbook goes "
       "to, without a line break (unset: the current folder)"},
      // Only the builtin engine exists on Linux.
      {{{"REPORT_APPLICATION", "excel"}},
       "REPORT_APPLICATION is \"excel\"; it takes builtin or auto (the same here: the builtin "
       "engine is the only application on this system)"},
      {{{"REPORT_APPLICATION", "Builtin"}},
       "REPORT_APPLICATION is \"Builtin\"; it takes builtin or auto (the same here: the builtin "
       "engine is the only application on this system)"},
  };
  for (const auto& c : cases) {
    Read r = ReadFrom(c.env);
    // The expected message serves as the row's label. Neither check stops the test, so one run
    // shows every wrong row.
    EXPECT_FALSE(r.ok) << c.error;
    EXPECT_EQ(r.error, c.error);
  }
}

// REPORT_NUMBERS: how zero-padded numbers and long whole numbers are read.
TEST(SettingsTest, NumbersAreReadAsCodesUnlessGeneralIsAskedFor) {
  // Unset, empty and "codes" must agree, which pins down the default as well as the word for it.
  const struct {
    Environment env;
    bool general;
  } accepted[] = {
      {{}, false},
      {{{"REPORT_NUMBERS", ""}}, false},
      {{{"REPORT_NUMBERS", "codes"}}, false},
      {{{"REPORT_NUMBERS", "general"}}, true},
  };
  for (const auto& c : accepted) {
    Read r = ReadFrom(c.env);
    ASSERT_TRUE(r.ok) << ::testing::PrintToString(c.env) << ": " << r.error;
    EXPECT_EQ(r.settings.application.general_numbers, c.general) << ::testing::PrintToString(c.env);
  }
  // Differs from an accepted word only in its capital G, so it shows that case counts.
  Read refused = ReadFrom({{"REPORT_NUMBERS", "General"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error,
            "REPORT_NUMBERS is \"General\"; it takes general (every field read as the "
            "application's General format reads it: 00123 is the number 123) or codes "
            "(zero-padded numbers and whole numbers of more than 15 digits stay text, as when "
            "unset)");
}

// How long a busy Excel is waited for: whole seconds up to an hour, 60 when unset.
TEST(SettingsTest, BusySecondsAreWholeSecondsUpToAnHour) {
  // An empty value leaves the member's own default of 60, while "0" is a real value and must not
  // be taken for unset. 0 and 3600 are the two ends of the range, both included.
  const std::pair<const char*, int> accepted[] = {{"", 60}, {"0", 0}, {"5", 5}, {"3600", 3600}};
  for (const auto& [value, seconds] : accepted) {
    // Only this one variable is set, so a refusal can come from no other setting.
    Read r = ReadFrom({{"REPORT_BUSY_SECONDS", value}});
    ASSERT_TRUE(r.ok) << value << ": " << r.error;
    EXPECT_EQ(r.settings.busy_seconds, seconds) << value;
  }
  const std::string takes =
      "; it takes how many seconds, from 0 to 3600, a call that a busy Excel refuses (while it "
      "starts, shows a dialog or runs an add-in) is retried before the run fails (60 when unset)";
  // 3601 is one past the end and -1 is below 0. "1.5" and "60s" start with a number, but text is
  // left after it, and "x" has no digits at all.
  for (const char* value : {"3601", "-1", "1.5", "60s", "x"}) {
    Read r = ReadFrom({{"REPORT_BUSY_SECONDS", value}});
    EXPECT_FALSE(r.ok) << value;
    // The value must come back exactly as it was given, between quotes, not as the number read
    // from it: "60s" is not shortened to 60.
    EXPECT_EQ(r.error, "REPORT_BUSY_SECONDS is \"" + std::string(value) + "\"" + takes);
  }
}

}  // namespace
