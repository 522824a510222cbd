/*
 * Hands the command line to launcher::Main with the program's name, its description and the report
 * procedure; the result becomes the exit status.
 */
#include "launcher/launcher.h"
#include "tessival/m_tessival.h"

int main(int argc, char** argv) {
  return launcher::Main(argc, argv, "tessival",
                        "Builds the demand duplicates report: a pivot table summing the fifth\n"
                        "column under the first, third and fourth columns, with the heading row\n"
                        "and the subtotals highlighted.",
                        tessival::BuildReport);
}
