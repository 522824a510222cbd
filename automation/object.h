// The server side of a late-bound call: an object answers an Invocation by member name.
//
// This is the seam where a carrier for real COM would slot in: Invocation mirrors what
// IDispatch::Invoke receives (the member name instead of a DISPID, arguments last first
// as in DISPPARAMS::rgvarg, named arguments paired with their names).
#ifndef AUTOMATION_OBJECT_H_
#define AUTOMATION_OBJECT_H_

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "automation/cause.h"
#include "automation/value.h"

namespace automation {

enum class CallKind { kGet, kSet, kSetIndexed, kCall, kCallNamed, kForEach };

// "get", "set", "set with index", "call", "call with named arguments", "for each".
const char* CallKindName(CallKind kind);

struct Invocation {
  CallKind kind = CallKind::kGet;
  std::string member;
  // Arguments last first. For kSet and kSetIndexed the value assigned is args[0],
  // followed by the index arguments (last first). For kCallNamed, names[i] names args[i].
  std::vector<Value> args;
  std::vector<std::string> names;

  // Number of positional arguments (the assigned value of a set not counted).
  size_t PositionalCount() const;
  // Positional argument i in the member's own order; nullptr when not passed.
  const Value* Positional(size_t i) const;
  // A named argument, its name matched without regard to case; nullptr when not passed.
  const Value* Named(std::string_view name) const;
  // Parameter `index` of the member, passed by position or by `name`.
  const Value* Param(size_t index, std::string_view name) const;
  // The value assigned by a set.
  const Value& Assigned() const;
};

// Thrown by an object that refuses a call: the member does not exist, an argument is
// refused, or the operation fails. `reason` is the user-facing explanation; `cause` says
// what the user can act on, and `subject` the text it is about (a refused name), if any.
class CallRefused : public std::runtime_error {
 public:
  explicit CallRefused(const std::string& reason, Cause cause = Cause::kUnspecified,
                       std::string subject = {})
      : std::runtime_error(reason), cause_(cause), subject_(std::move(subject)) {}
  Cause cause() const { return cause_; }
  const std::string& subject() const { return subject_; }

 private:
  Cause cause_;
  std::string subject_;
};

class Object {
 public:
  virtual ~Object() = default;
  // The class name used in messages ("Application", "Range", "PivotTable").
  virtual std::string_view TypeName() const = 0;
  // Answers one call; throws CallRefused (or ConversionError) when it refuses.
  virtual Value Invoke(const Invocation& call) = 0;
  // The elements a for-each walks; refuses by default (not a collection).
  virtual std::vector<Value> Enumerate();
};

using base::EqualsIgnoreCase;

}  // namespace automation

#endif  // AUTOMATION_OBJECT_H_
