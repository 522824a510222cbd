/*
 * Starts preparing a sheet and passes ownership of the preparation to the caller.
 */
#include "engine/present.h"
#include "xlsx/prepared_sheet.h"

namespace engine {

// The delete needs the complete type, which is included here.
void StopPreparedSheet::operator()(xlsx::PreparedSheet* prepared) const { delete prepared; }

PreparedSheet PrepareSheet(Worksheet& sheet, const ApplicationSettings& settings) {
  return PreparedSheet(xlsx::PreparedSheet::Start(sheet, settings.threads).release());
}

}  // namespace engine
