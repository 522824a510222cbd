/*
 * Gives the text of each error code; a code outside the enum reads as #N/A instead of failing the
 * caller.
 */
#include "model/cell.h"

namespace engine {

const char* ErrorText(int32_t code) {
  switch (code) {
    case kErrNull:
      return "#NULL!";
    case kErrDiv0:
      return "#DIV/0!";
    case kErrValue:
      return "#VALUE!";
    case kErrRef:
      return "#REF!";
    case kErrName:
      return "#NAME?";
    case kErrNum:
      return "#NUM!";
    case kErrNA:
      return "#N/A";
  }
  return "#N/A";
}

}  // namespace engine
