/*
 * Passes the command line to launcher::Main with the program's name, description and report
 * procedure, plus a callback that turns an AutomationError into a chart hint.
 */
#include "launcher/launcher.h"
#include "velmora/report_generator.h"

int main(int argc, char** argv) {
  return launcher::Main(
      argc, argv, "velmora",
      "Builds the supplier spend report: a pivot table of total cost by supplier,\n"
      "region and country, and a 3-D column chart comparing the first two regions.",
      velmora::BuildReport,
      [](const automation::AutomationError& e) { return launcher::ChartHint(e, 3); });
}
