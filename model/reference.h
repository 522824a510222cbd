// Cell references in A1 notation as the members take them: "A1", "B2:K6", "A:E" (whole
// columns), "1:1" (whole rows), optional $ signs, several areas separated by commas.
#ifndef MODEL_REFERENCE_H_
#define MODEL_REFERENCE_H_

#include <string>
#include <string_view>
#include <vector>

#include "model/area.h"

namespace engine {

// One area; false when `text` is not an A1 reference inside the sheet's limits.
bool ParseA1Area(std::string_view text, Area* area);
// One or more areas separated by commas.
bool ParseA1Areas(std::string_view text, std::vector<Area>* areas);

}  // namespace engine

#endif  // MODEL_REFERENCE_H_
