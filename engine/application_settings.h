// What the stand-in application takes from the run's settings, which the launcher reads
// and checks once when a program starts: where and how it writes the workbook it shows,
// and whether it hands it to the desktop's viewer.
#ifndef ENGINE_APPLICATION_SETTINGS_H_
#define ENGINE_APPLICATION_SETTINGS_H_

#include <string>

namespace engine {

struct ApplicationSettings {
  std::string output_dir;       // the folder the workbook goes to; "" the current folder
  bool pivot_parts = true;      // false: the pivot sheet's cells without the live table
  int threads = 0;              // compression threads; 0 chosen from the machine
  bool open_in_viewer = false;  // open the written workbook with xdg-open
  bool print_path = true;       // print the written workbook's path (a COM server does not)
  // Read zero-padded numbers and whole numbers of more than 15 digits as numbers, as the
  // application's General format does, instead of keeping them as text.
  bool general_numbers = false;
};

}  // namespace engine

#endif  // ENGINE_APPLICATION_SETTINGS_H_
