/*
 * Reads an argument list that holds named arguments first, then the value a set assigns, then
 * positional ones last first, and turns it back into the member's own order. Param tries Named,
 * then Positional, which relies on PositionalCount for its bounds.
 */
#include "automation/object.h"

#include <cctype>

namespace automation {

const char* CallKindName(CallKind kind) {
  switch (kind) {
    case CallKind::kGet:
      return "get";
    case CallKind::kSet:
      return "set";
    case CallKind::kSetIndexed:
      return "set with index";
    case CallKind::kCall:
      return "call";
    case CallKind::kCallNamed:
      return "call with named arguments";
    case CallKind::kForEach:
      return "for each";
  }
  return "call";
}

namespace {
bool IsSet(CallKind kind) { return kind == CallKind::kSet || kind == CallKind::kSetIndexed; }
}  // namespace

// There must be no more names than args, as the unsigned subtraction would wrap.
size_t Invocation::PositionalCount() const {
  size_t n = args.size() - names.size();
  return IsSet(kind) && n > 0 ? n - 1 : n;
}

const Value* Invocation::Positional(size_t i) const {
  size_t n = PositionalCount();
  if (i >= n) return nullptr;
  // Positional arguments sit after the named ones, last first.
  size_t first = names.size() + (IsSet(kind) ? 1 : 0);
  // Setting a cell with index (2, 3) gives args {value, 3, 2}: n is 2 and first is 1, so
  // Positional(0) reads args[2], which is 2.
  return &args[first + (n - 1 - i)];
}

const Value* Invocation::Named(std::string_view name) const {
  for (size_t i = 0; i < names.size(); ++i) {
    if (EqualsIgnoreCase(names[i], name)) return &args[i];
  }
  return nullptr;
}

const Value* Invocation::Param(size_t index, std::string_view name) const {
  if (const Value* v = Named(name)) return v;
  return Positional(index);
}

const Value& Invocation::Assigned() const {
  if (!IsSet(kind) || args.empty()) throw CallRefused("no value assigned");
  return args[0];
}

std::vector<Value> Object::Enumerate() {
  throw CallRefused("object does not support this property or method (not a collection)");
}

}  // namespace automation
