/*
 * Turns an argument lookup that finds nothing into a refused call naming the argument.
 */
#include "engine/objects/members.h"

namespace engine {

const Value& RequiredParam(const Invocation& call, size_t index, const char* name) {
  const Value* v = call.Param(index, name);
  if (!v) throw CallRefused(std::string("the argument ") + name + " is required");
  return *v;
}

}  // namespace engine
