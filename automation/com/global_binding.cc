#include "automation/com/global_binding.h"

#include <exception>
#include <memory>
#include <string>

#include "automation/com/com_object.h"
#include "automation/trace.h"

namespace automation::com {

namespace {

Value Property(ComObject& object, const char* member) {
  Invocation get;
  get.kind = CallKind::kGet;
  get.member = member;
  return object.Invoke(get);
}

// Whether the two answer for one instance: the same main window seen from both.
bool SameInstance(ComObject& global, ComObject& application) {
  try {
    Value global_application = Property(global, "Application");
    auto* other = dynamic_cast<ComObject*>(global_application.AsObject().get());
    if (!other) return false;
    return Property(*other, "Hwnd").AsDouble() == Property(application, "Hwnd").AsDouble();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

ObjectPtr BindGlobal(IDispatch* global, const ObjectPtr& application) {
  auto* own = dynamic_cast<ComObject*>(application.get());
  if (!own || !own->dispatch()) return std::make_shared<ComGlobal>(global);
  {
    ComObject candidate(global);
    if (SameInstance(candidate, *own)) return std::make_shared<ComGlobal>(global);
  }
  if (TraceEnabled()) {
    std::string ignored;  // a note; the calls that follow report a trace that fails
    TraceLine(
        "note the global object answers for another instance of the application: the run's "
        "own application answers in its place",
        &ignored);
  }
  return std::make_shared<ComGlobal>(own->dispatch());
}

}  // namespace automation::com
