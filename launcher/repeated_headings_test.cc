// The note on repeated headings names each repeated heading, its columns and the names
// the pivot table gives the later ones, as the wizard gives them.
#include "launcher/repeated_headings.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

TEST(RepeatedHeadingsTest, NamesEachRepeatAndTheFieldNamesOfTheLaterColumns) {
  const struct {
    std::vector<std::string> headings;
    std::string note;
  } cases[] = {
      {{"W", "G", "H", "P", "Q"}, ""},
      {{"W", "G", "G", "P", "Q"},
       "the heading \"G\" stands over columns B and C of the export, and a field named \"G\" is "
       "column B's (column C's is \"G2\")"},
      // Compared without regard to case; a name already taken moves on to the next number.
      {{"W", "g", "G2", "G", "Q"},
       "the heading \"g\" stands over columns B and D of the export, and a field named \"g\" is "
       "column B's (column D's is \"G3\")"},
      {{"A", "A", "B", "A", "B"},
       "the heading \"A\" stands over columns A, B and D of the export, and a field named \"A\" "
       "is column A's (column B's is \"A2\" and column D's is \"A3\"); the heading \"B\" stands "
       "over columns C and E of the export, and a field named \"B\" is column C's (column E's "
       "is \"B2\")"},
      // Empty headings (the wizard refuses them) are no repeats.
      {{"W", "", "", "P", "Q"}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RepeatedHeadingsNote(c.headings), c.note) << testing::PrintToString(c.headings);
  }
}

}  // namespace
}  // namespace launcher
