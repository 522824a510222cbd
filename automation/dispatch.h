// The client side of late binding: what report code holds and calls.
//
// A Ref is a counted object reference with a label (the chain of members that produced
// it, or the name the caller gave it) used in traces and error messages. Every call
// goes by member name; the first refused call throws AutomationError, which ends the run.
#ifndef AUTOMATION_DISPATCH_H_
#define AUTOMATION_DISPATCH_H_

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "automation/object.h"
#include "automation/value.h"

namespace automation {

// The one run-ending error: which object, which member, what kind of call, and why;
// with the cause and subject of the refusal it comes from (see cause.h).
class AutomationError : public std::runtime_error {
 public:
  AutomationError(std::string object, std::string member, CallKind kind, std::string reason,
                  Cause cause = Cause::kUnspecified, std::string subject = {});
  // The refusal `refused` of a call of `member` on `object`, its cause kept.
  AutomationError(std::string object, std::string member, CallKind kind,
                  const CallRefused& refused);
  const std::string& object() const { return object_; }
  const std::string& member() const { return member_; }
  CallKind kind() const { return kind_; }
  const std::string& reason() const { return reason_; }
  Cause cause() const { return cause_; }
  const std::string& subject() const { return subject_; }

 private:
  std::string object_, member_;
  CallKind kind_;
  std::string reason_;
  Cause cause_;
  std::string subject_;
};

struct Named {
  std::string name;
  Value value;
};

class Ref {
 public:
  Ref() = default;
  Ref(ObjectPtr object, std::string label) : object_(std::move(object)), label_(std::move(label)) {}

  explicit operator bool() const { return object_ != nullptr; }
  const std::string& label() const { return label_; }
  const ObjectPtr& object() const { return object_; }
  // The same reference under another label (the name a report holds it by).
  Ref As(std::string label) const { return Ref(object_, std::move(label)); }

  // get: a property or method result that is an object.
  Ref Get(std::string_view member, std::initializer_list<Value> args = {}) const;
  // get: a property or method result kept as a value.
  Value GetValue(std::string_view member, std::initializer_list<Value> args = {}) const;
  // set: member = value.
  void Set(std::string_view member, Value value) const;
  // set with index: member(index...) = value.
  void SetIndexed(std::string_view member, std::initializer_list<Value> index, Value value) const;
  // call: a method whose result is dropped.
  void Call(std::string_view member, std::initializer_list<Value> args = {}) const;
  // call with named arguments, given in the member's own order.
  void CallNamed(std::string_view member, std::vector<Named> args) const;
  // for each: the elements of a collection.
  std::vector<Ref> ForEach() const;

 private:
  Value Invoke(CallKind kind, std::string_view member, std::vector<Value> args_in_order,
               std::vector<std::string> names, const Value* assigned) const;
  ObjectPtr object_;
  std::string label_;
};

// Creation by programmatic identifier ("Excel.Application").
Ref CreateObject(std::string_view prog_id, std::string label);
// Creation by class identifier, asking for an interface; the object returned implements
// the interface named by `iid` (see global_interface.h).
ObjectPtr CreateObjectByClassId(std::string_view clsid, std::string_view iid);

// Servers register their classes here. A factory throws CallRefused to refuse.
using Factory = std::function<ObjectPtr()>;
void RegisterClass(std::string prog_id, std::string clsid, Factory factory);
// Class ids that hand out an interface other than the default dispatch one.
using InterfaceFactory = std::function<ObjectPtr(std::string_view iid)>;
void RegisterClassId(std::string clsid, InterfaceFactory factory);

}  // namespace automation

#endif  // AUTOMATION_DISPATCH_H_
