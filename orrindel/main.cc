/*
 * Hands the program's name, description and report function to the shared launcher, with a handler
 * that passes automation errors to ChartHint, and returns the launcher's result.
 */
#include "launcher/launcher.h"
#include "orrindel/report_generator.h"

int main(int argc, char** argv) {
  return launcher::Main(argc, argv, "orrindel",
                        "Builds the site spend report: a pivot table of total cost by site and\n"
                        "geography, and a 3-D column chart comparing the first two outer items.",
                        orrindel::BuildReport, [](const automation::AutomationError& e) {
                          return launcher::ChartHint(e, 4);
                        });
}
