// A chart as the engine keeps it: its type, its series as references into sheets, and
// the settings of axes, title, legend and 3-D view. The writer resolves the references
// to cached values when it writes the file.
#ifndef MODEL_CHART_H_
#define MODEL_CHART_H_

#include <optional>
#include <string>
#include <vector>

#include "model/area.h"

namespace engine {

// A reference to cells of a named sheet; a union reference has several areas.
struct SheetReference {
  std::string sheet;
  std::vector<Area> areas;
  bool empty() const { return areas.empty(); }
};

struct ChartSeries {
  SheetReference name;        // the series name's cell, if linked
  std::string literal_name;   // used when `name` is empty ("Series1")
  SheetReference categories;  // category labels (XValues)
  SheetReference values;
};

struct ChartAxis {
  bool visible = true;
  bool has_title = false;
  std::string title;
  std::string number_format;  // tick labels; empty: linked to the source
};

enum class ChartType { kColumnClustered, k3DColumnClustered, k3DColumn };
enum class LegendPosition { kBottom, kCorner, kLeft, kRight, kTop };

struct ChartModel {
  ChartType chart_type = ChartType::kColumnClustered;  // until set
  std::vector<ChartSeries> series;
  bool has_title = false;
  std::string title;
  bool has_legend = true;
  LegendPosition legend_position = LegendPosition::kRight;
  ChartAxis axes[3];  // category (1), value (2), series (3), by index - 1
  bool right_angle_axes = false;
  int height_percent = 100;
  bool auto_scaling = false;
  bool has_data_table = false;
};

}  // namespace engine

#endif  // MODEL_CHART_H_
