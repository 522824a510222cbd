// How engine objects answer late-bound calls: each class lists its members in a table
// of (name, getter, setter); names are matched without regard to case. A getter answers
// get, call and call with named arguments; a setter answers set and set with index.
#ifndef ENGINE_OBJECTS_MEMBERS_H_
#define ENGINE_OBJECTS_MEMBERS_H_

#include <span>
#include <string>

#include "automation/object.h"
#include "automation/value.h"

namespace engine {

using automation::CallRefused;
using automation::Invocation;
using automation::Value;

template <class T>
struct Member {
  const char* name;
  Value (T::*get)(const Invocation&);
  void (T::*set)(const Invocation&);
};

template <class T>
Value DispatchMember(T& self, std::span<const Member<T>> table, const Invocation& call) {
  for (const Member<T>& m : table) {
    if (!automation::EqualsIgnoreCase(m.name, call.member)) continue;
    bool is_set =
        call.kind == automation::CallKind::kSet || call.kind == automation::CallKind::kSetIndexed;
    if (is_set) {
      if (!m.set) throw CallRefused("the " + std::string(m.name) + " property cannot be set");
      (self.*m.set)(call);
      return Value();
    }
    if (!m.get) throw CallRefused("the " + std::string(m.name) + " property can only be set");
    return (self.*m.get)(call);
  }
  throw CallRefused("the " + std::string(self.TypeName()) + " object has no member named '" +
                    call.member + "'");
}

// A required parameter, by position or name; refuses the call when missing.
const Value& RequiredParam(const Invocation& call, size_t index, const char* name);

}  // namespace engine

#endif  // ENGINE_OBJECTS_MEMBERS_H_
