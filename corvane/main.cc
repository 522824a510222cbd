/*
 * Hands the command line, the report's name, a description and its build procedure to the shared
 * launcher, whose result becomes the exit code.
 */
#include "corvane/duplicate_parts_module.h"
#include "launcher/launcher.h"

int main(int argc, char** argv) {
  return launcher::Main(argc, argv, "corvane",
                        "Builds the inventory duplicates report: a pivot table summing the fifth\n"
                        "column under the first, third and fourth columns, with highlighted\n"
                        "subtotals.",
                        corvane::BuildReport);
}
