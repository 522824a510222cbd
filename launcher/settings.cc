/*
 * Turns environment variables into a checked Settings through one table, kRules. ReadSettings
 * resets the target, then walks the rows in order: each present value goes to its row's function,
 * which stores it or refuses it, and the first refusal ends the reading. SettingsHelp prints the
 * same rows, so the help and the error messages share one wording.
 */
#include "launcher/settings.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "base/text.h"
#include "launcher/platform.h"

namespace launcher {

namespace {

// Both limits also stand as words in the table's texts for REPORT_THREADS and REPORT_BUSY_SECONDS,
// so a change here needs the same change there.
constexpr int kMaxThreads = 256;
constexpr int kMaxBusySeconds = 3600;

// One setting: its variable, what it takes (in words, for messages and --help), and how
// a value is applied; `apply` returns false for a value the setting does not take.
struct Rule {
  const char* name;
  const char* takes;
  // A plain function pointer, so a row's lambda cannot capture anything: all it changes goes
  // through `settings`. The value is only a view of the text that the lookup returned.
  bool (*apply)(std::string_view value, Settings* settings);
};

bool HoldsLineBreak(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }

// A whole number from 0 to `most`, in decimal digits alone.
bool WholeNumber(std::string_view value, int most, int* n) {
  int read = -1;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), read);
  // Each test catches a different input: "abc" and 99999999999 set `ec`, "4x" stops before the end
  // of the text, "-1" parses but is below 0, and 257 threads exceed `most`. A refused value leaves
  // `*n` as it was.
  if (ec != std::errc() || end != value.data() + value.size() || read < 0 || read > most)
    return false;
  *n = read;
  return true;
}

// A choice between two words, the first of which sets `*flag` to `first_means`.
bool Choice(std::string_view value, std::string_view first, std::string_view second,
            bool first_means, bool* flag) {
  // The match is exact, so "Cells" is refused where "cells" is taken, and `*flag` keeps its value.
  if (value != first && value != second) return false;
  *flag = value == first ? first_means : !first_means;
  return true;
}

// The order of the rows decides which of several bad values is reported, and the order of the
// lines in the help.
const Rule kRules[] = {
#ifdef _WIN32
    {"REPORT_APPLICATION",
     "excel (the installed application, through COM), builtin (the builtin engine, writing "
     "the .xlsx) or auto (excel when it is registered, else builtin, as when unset)",
     [](std::string_view value, Settings* s) {
       if (value == "excel") {
         s->application_choice = ApplicationChoice::kExcel;
       } else if (value == "builtin") {
         s->application_choice = ApplicationChoice::kBuiltin;
       } else if (value == "auto") {
         s->application_choice = ApplicationChoice::kAuto;
       } else {
         return false;
       }
       return true;
     }},
#else
    {"REPORT_APPLICATION",
     "builtin or auto (the same here: the builtin engine is the only application on this "
     "system)",
     [](std::string_view value, Settings* s) {
       // "auto" is settled as kBuiltin at once; only an unset variable leaves kAuto in place here.
       s->application_choice = ApplicationChoice::kBuiltin;
       return value == "builtin" || value == "auto";
     }},
#endif
    {"REPORT_OUTPUT_DIR",
     "the path of the folder the workbook goes to, without a line break (unset: the current "
     "folder)",
     [](std::string_view value, Settings* s) {
       // The report's path is printed as one line: a folder with a line break would break it.
       if (HoldsLineBreak(value)) return false;
       s->application.output_dir = value;
       return true;
     }},
    {"REPORT_OPEN", "0 (only write the workbook) or 1 (open it on a desktop, as when unset)",
     [](std::string_view value, Settings* s) {
       // The first word given is "0" and it means false, so "1" gives true.
       return Choice(value, "0", "1", false, &s->application.open_in_viewer);
     }},
    {"REPORT_PIVOT",
     "cells (the pivot sheet's cells and formats without the live pivot table) or table "
     "(the live pivot table, as when unset)",
     [](std::string_view value, Settings* s) {
       return Choice(value, "cells", "table", false, &s->application.pivot_parts);
     }},
    {"REPORT_NUMBERS",
     "general (every field read as the application's General format reads it: 00123 is the "
     "number 123) or codes (zero-padded numbers and whole numbers of more than 15 digits stay "
     "text, as when unset)",
     [](std::string_view value, Settings* s) {
       return Choice(value, "general", "codes", true, &s->application.general_numbers);
     }},
    {"REPORT_TRACE",
     "a new file to write every automation call to (an existing name is refused), or - for "
     "standard error",
     [](std::string_view value, Settings* s) {
       s->trace = value;
       return true;
     }},
    {"REPORT_TIMINGS", "1 (print the time of each phase on standard error) or 0 (as when unset)",
     [](std::string_view value, Settings* s) {
       return Choice(value, "1", "0", true, &s->timings);
     }},
    {"REPORT_THREADS",
     "a whole number of compression threads from 1 to 256, or 0 for as many as the machine "
     "has (as when unset)",
     [](std::string_view value, Settings* s) {
       return WholeNumber(value, kMaxThreads, &s->application.threads);
     }},
    {"REPORT_BUSY_SECONDS",
     "how many seconds, from 0 to 3600, a call that a busy Excel refuses (while it starts, "
     "shows a dialog or runs an add-in) is retried before the run fails (60 when unset)",
     [](std::string_view value, Settings* s) {
       return WholeNumber(value, kMaxBusySeconds, &s->busy_seconds);
     }},
};

}  // namespace

bool ReadSettings(const Lookup& lookup, Settings* settings, std::string* error) {
  *settings = Settings{};
  // Set before the rows run, so that REPORT_OPEN=0 can turn it off. The desktop test has to stay
  // after them, or REPORT_OPEN=1 would turn the viewer on again without a display.
  settings->application.open_in_viewer = true;  // on a desktop only, below
  for (const Rule& rule : kRules) {
    const char* value = lookup(rule.name);
    if (!value || !*value) continue;
    if (!rule.apply(value, settings)) {
      *error = std::string(rule.name) + " is " + base::QuotedOnOneLine(value) + "; it takes " +
               rule.takes;
      // The rows before the refused one have already been applied, so `*settings` is only partly
      // read and is not for use after a false return.
      return false;
    }
  }
#ifndef _WIN32
  // The viewer needs a desktop to show on (Windows always has one).
  if (!lookup("DISPLAY") && !lookup("WAYLAND_DISPLAY"))
    settings->application.open_in_viewer = false;
#endif
  return true;
}

bool ReadSettingsFromEnvironment(Settings* settings, std::string* error) {
  return ReadSettings(EnvironmentValue, settings, error);
}

std::string SettingsHelp() {
  // "  NAME: what it takes", wrapped at blanks to 79 columns, continued indented.
  constexpr size_t kWidth = 79;
  std::string out;
  for (const Rule& rule : kRules) {
    std::string line = "  " + std::string(rule.name) + ":";
    std::string_view words = rule.takes;
    while (!words.empty()) {
      size_t blank = words.find(' ');
      std::string_view word = words.substr(0, blank);
      // The 1 is the blank put before the word. A word is never split, and one that does not fit
      // starts a new line, where five blanks and that same blank make an indent of six.
      if (line.size() + 1 + word.size() > kWidth) {
        out += line + "\n";
        line = "     ";
      }
      line += " ";
      line += word;
      // Without a further blank the rest becomes empty, which ends the loop after the last word.
      words = blank == words.npos ? std::string_view() : words.substr(blank + 1);
    }
    // The loop writes a line out only when another word follows it, so the last one is still
    // pending here.
    out += line + "\n";
  }
  return out;
}

}  // namespace launcher
