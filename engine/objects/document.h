// The engine's state behind the automation objects: the running application, its open
// workbooks, and what the pivot engine keeps beside each workbook.
#ifndef ENGINE_OBJECTS_DOCUMENT_H_
#define ENGINE_OBJECTS_DOCUMENT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/application_settings.h"
#include "engine/present.h"
#include "model/workbook.h"

namespace engine {

class PivotTableState;  // engine/pivot

struct Document {
  std::unique_ptr<Workbook> book;
  std::string export_stem;  // the imported file's ExportStem: the data sheet's and report's name
  std::vector<std::shared_ptr<PivotTableState>> pivots;
  // The imported sheet's part, deflated while the report runs; stopped before the book
  // goes (members go in reverse order).
  PreparedSheet prepared;
};

enum class WindowState { kNormal, kMaximized, kMinimized };

struct ApplicationState {
  std::vector<std::shared_ptr<Document>> documents;
  int active_document = -1;
  bool visible = false;
  WindowState window_state = WindowState::kNormal;
  std::string report_name;  // names the written workbook: <export>-<report>.xlsx
  ApplicationSettings settings;
  // Hwnd: the application's main window handle, which tells one instance from another.
  // The builtin engine has no window; each application of the process gets a number of
  // its own.
  int32_t window_handle = 0;

  std::shared_ptr<Document> active() const {
    return active_document >= 0 ? documents[active_document] : nullptr;
  }
};

// Brings every pivot table of `doc` up to date with its fields (lays out pending
// changes into the sheet cells). Called before anything reads or formats sheet cells.
void SettlePivots(Document& doc);

// Widens the columns of each pivot table of `doc` that still have the width its layout
// fitted and whose numbers no longer fit them in their cells' fonts now (a font set on a
// row after the layout): to the width the widest number needs, measured as the layout's
// fit measures, and no more. Every other width stays. Called once the report's steps are
// done, before the workbook is presented, so that no sum shows as "###".
void WidenForFinalFonts(Document& doc);

}  // namespace engine

#endif  // ENGINE_OBJECTS_DOCUMENT_H_
