#include <string>

#include "launcher/launcher.h"
#include "orrindel/report_generator.h"

namespace {

// The chart sheet's name joins the first two items of the export's fourth column, and
// the chart shows the first 4 items of its first column.
std::string ChartHint(const automation::AutomationError& error) {
  if (error.member() == "Location") {
    std::string name = launcher::QuotedAfter(error.reason(), "named");
    size_t vs = name.find(" Vs. ");
    if (vs == std::string::npos) return "";
    return "the name joins the first two items of the export's fourth column, \"" +
           name.substr(0, vs) + "\" and \"" + name.substr(vs + 5) +
           "\": rename them in the export so that the name is valid";
  }
  if (error.member() == "SeriesCollection") {
    return "the chart shows the first 4 items of the export's first column, and the export has "
           "fewer";
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  return launcher::Main(argc, argv, "orrindel",
                        "Builds the site spend report: a pivot table of total cost by site and\n"
                        "geography, and a 3-D column chart comparing the first two outer items.",
                        orrindel::BuildReport, ChartHint);
}
