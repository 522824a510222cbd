// Hands a written workbook to the desktop's program for .xlsx files. A failure to open
// it is a warning on stderr, not a failed run.
#ifndef ENGINE_OPEN_VIEWER_H_
#define ENGINE_OPEN_VIEWER_H_

#include <string>

namespace engine {

void OpenInViewer(const std::string& path, const std::string& report_name);

// Whether the desktop's default program for .xlsx files is LibreOffice, which relays a
// live pivot table in its own style. Only asked, never acted on in the workbook: what is
// written is the same whatever the viewer is. False when it cannot be told.
bool DefaultViewerIsLibreOffice();

}  // namespace engine

#endif  // ENGINE_OPEN_VIEWER_H_
