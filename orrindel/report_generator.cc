// orrindel report.
#include "launcher/launcher.h"

namespace {

void BuildReport() {}

}  // namespace

int main(int argc, char** argv) {
  return launcher::Main(argc, argv, "orrindel",
                        "Builds the inventory duplicates report: a pivot table of the fifth "
                        "column\nunder three nested groupings, subtotals highlighted.",
                        BuildReport);
}
