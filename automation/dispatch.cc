/*
 * Sends calls made by member name on a labelled Ref to the object behind it, and ends every
 * refusal in an AutomationError that names the call. The public call methods pack their arguments
 * and go through Ref::Invoke, which writes the trace line, checks that an object is held, builds
 * the Invocation and passes it on. ForEach, the creation functions and GlobalSelection follow the
 * same steps by themselves: trace first, act, then wrap failures with ThrowCallFailure. Creation
 * looks classes up in one registry shared by the whole program, so a class must be registered
 * before it is asked for.
 */
#include "automation/dispatch.h"

#include <map>
#include <mutex>
#include <new>
#include <system_error>

#include "automation/global_interface.h"
#include "automation/trace.h"

namespace automation {

// The base class is initialised before the members, so the message is put together while object,
// member and reason still hold their text; only then are they moved. Object "app", member "Name",
// a get and the reason "object variable not set" give "app.Name (get): object variable not set".
AutomationError::AutomationError(std::string object, std::string member, CallKind kind,
                                 std::string reason, Cause cause, std::string subject)
    : std::runtime_error(object + "." + member + " (" + CallKindName(kind) + "): " + reason),
      object_(std::move(object)),
      member_(std::move(member)),
      kind_(kind),
      reason_(std::move(reason)),
      cause_(cause),
      subject_(std::move(subject)) {}

AutomationError::AutomationError(std::string object, std::string member, CallKind kind,
                                 const CallRefused& refused)
    : AutomationError(std::move(object), std::move(member), kind, refused.what(), refused.cause(),
                      refused.subject()) {}

namespace {

// Ends a call whose member threw: a refusal keeps its reason and cause; anything else,
// a resource the run could not get or a fault of the program, is put in words, so that
// every failure names its call.
[[noreturn]] void ThrowCallFailure(const std::string& object, std::string_view member,
                                   CallKind kind) {
  const std::string name(member);
  try {
    // Rethrows the exception the caller is handling so that it can be sorted by type here. Call
    // this only from inside a catch block: with no exception in flight, this statement ends the
    // program through std::terminate. An AutomationError raised in the caller's own try block also
    // passes unchanged.
    throw;
  } catch (const AutomationError&) {
    throw;  // a call made inside this one, which names itself
  } catch (const CallRefused& e) {
    // The specific types must stay ahead of std::exception, from which CallRefused derives;
    // otherwise a refusal would lose its cause and subject and read as an internal error.
    throw AutomationError(object, name, kind, e);
  } catch (const ConversionError& e) {
    throw AutomationError(object, name, kind, e.what());
  } catch (const std::bad_alloc&) {
    throw AutomationError(object, name, kind, "not enough memory", Cause::kNoMemory);
  } catch (const std::system_error& e) {
    throw AutomationError(object, name, kind,
                          "the system refused a resource: " + e.code().message());
  } catch (const std::exception& e) {
    throw AutomationError(object, name, kind, std::string("internal error: ") + e.what());
  } catch (...) {
    throw AutomationError(object, name, kind, "internal error: an unknown exception");
  }
}

// A missing or empty name leaves its value bare, so `names` may be shorter than the values. String
// "A" without a name and long 3 named Count give: string:"A", Count:=long:3.
std::string Args(const std::vector<Value>& in_order, const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < in_order.size(); ++i) {
    if (i) out += ", ";
    if (i < names.size() && !names[i].empty()) out += names[i] + ":=";
    out += in_order[i].Describe();
  }
  return out;
}

// The short form of arguments used inside labels: plain values, no kinds.
std::string LabelArgs(std::initializer_list<Value> args) {
  std::string out;
  bool first = true;
  for (const Value& v : args) {
    if (!first) out += ",";
    first = false;
    // References are resolved first, so the label holds the value the target has now.
    Value d = v.Deref();
    if (d.kind() == Kind::kString) {
      out += "\"" + d.AsString() + "\"";
    } else if (d.kind() == Kind::kObject || d.kind() == Kind::kArray) {
      // An array is written whole, because cutting after the first colon, as below, would cut into
      // its first element.
      out += d.Describe();
    } else {
      // Drops the kind prefix: "long:2" becomes "2". The text "empty" has no colon; find then
      // returns npos, adding 1 wraps to 0, and the whole word is kept.
      out += d.Describe().substr(d.Describe().find(':') + 1);
    }
  }
  return out;
}

// Writes the trace line of a call of `member` on `object`; a line that cannot be written
// ends the run at that call, as a refusal would.
void Trace(const std::string& object, std::string_view member, CallKind kind,
           const std::string& line) {
  std::string error;
  if (!TraceLine(line, &error)) {
    throw AutomationError(object, std::string(member), kind, error, Cause::kTraceUnwritable);
  }
}

}  // namespace

Value Ref::Invoke(CallKind kind, std::string_view member, std::vector<Value> args_in_order,
                  std::vector<std::string> names, const Value* assigned) const {
  // Whatever fails here, the trace's line and the carried arguments too, fails this call.
  try {
    // The trace line comes before the check for an object and before the call, so a call that
    // fails is still the last line of the trace.
    if (TraceEnabled()) {
      std::string line = std::string(CallKindName(kind)) + " " + label_ + " " + std::string(member);
      std::string a = Args(args_in_order, names);
      if (!a.empty()) line += " (" + a + ")";
      if (assigned) line += " = " + assigned->Describe();
      Trace(label_, member, kind, line);
    }
    if (!object_) {
      throw AutomationError(label_, std::string(member), kind, "object variable not set");
    }
    Invocation call;
    call.kind = kind;
    call.member = std::string(member);
    // The assigned value must go in first: objects read it from args[0]. Index arguments A, B with
    // assigned value V are carried as V, B, A.
    if (assigned) call.args.push_back(*assigned);
    // Carried last first, as OLE Automation requires; named arguments keep their names.
    for (size_t i = args_in_order.size(); i-- > 0;) {
      call.args.push_back(args_in_order[i]);
      // `names` is either empty or as long as the arguments, since it is read at the same index.
      if (!names.empty()) call.names.push_back(names[i]);
    }
    // Keeps one name entry per argument, so names[i] can be read beside each args[i]; an argument
    // passed without a name has an empty one.
    if (kind == CallKind::kCallNamed) {
      // Named arguments come first in the carried list.
      call.names.resize(call.args.size());
    }
    return object_->Invoke(call);
  } catch (...) {
    ThrowCallFailure(label_, member, kind);
  }
}

// Invoke stands outside the try because it already names its failures. On a Ref labelled "app",
// Get("Workbooks", {Value::Long(1)}) yields the label "app.Workbooks(1)".
Ref Ref::Get(std::string_view member, std::initializer_list<Value> args) const {
  Value v = Invoke(CallKind::kGet, member, std::vector<Value>(args), {}, nullptr);
  try {
    std::string label = label_ + "." + std::string(member);
    if (args.size()) label += "(" + LabelArgs(args) + ")";
    // Only the kind is checked, after the member has already run. A null pointer of object kind
    // passes and gives an unset Ref, which fails at its next call with "object variable not set".
    if (v.kind() != Kind::kObject) {
      throw AutomationError(
          label_, std::string(member), CallKind::kGet,
          "object required, but the member returned a " + std::string(KindName(v.kind())));
    }
    return Ref(v.AsObject(), std::move(label));
  } catch (...) {
    ThrowCallFailure(label_, member, CallKind::kGet);
  }
}

Value Ref::GetValue(std::string_view member, std::initializer_list<Value> args) const {
  return Invoke(CallKind::kGet, member, std::vector<Value>(args), {}, nullptr);
}

void Ref::Set(std::string_view member, Value value) const {
  // The address of the local `value` is enough, as Invoke uses it only until it returns.
  Invoke(CallKind::kSet, member, {}, {}, &value);
}

void Ref::SetIndexed(std::string_view member, std::initializer_list<Value> index,
                     Value value) const {
  Invoke(CallKind::kSetIndexed, member, std::vector<Value>(index), {}, &value);
}

void Ref::Call(std::string_view member, std::initializer_list<Value> args) const {
  Invoke(CallKind::kCall, member, std::vector<Value>(args), {}, nullptr);
}

void Ref::CallNamed(std::string_view member, std::vector<Named> args) const {
  std::vector<Value> values;
  std::vector<std::string> names;
  try {
    // Splits the pairs into two parallel lists in the same order, which Invoke needs to keep each
    // name with its value.
    for (auto& a : args) {
      values.push_back(std::move(a.value));
      names.push_back(std::move(a.name));
    }
  } catch (...) {
    ThrowCallFailure(label_, member, CallKind::kCallNamed);
  }
  Invoke(CallKind::kCallNamed, member, std::move(values), std::move(names), nullptr);
}

std::vector<Ref> Ref::ForEach() const {
  try {
    if (TraceEnabled()) Trace(label_, "_NewEnum", CallKind::kForEach, "for each " + label_);
    if (!object_)
      throw AutomationError(label_, "_NewEnum", CallKind::kForEach, "object variable not set");
    std::vector<Value> items = object_->Enumerate();
    std::vector<Ref> out;
    for (size_t i = 0; i < items.size(); ++i) {
      // Labels count from 1, so the first element of "sheets" is "sheets[1]". An element that is
      // not an object makes AsObject throw, and the whole walk fails rather than returning part of
      // the list.
      out.emplace_back(items[i].AsObject(), label_ + "[" + std::to_string(i + 1) + "]");
    }
    return out;
  } catch (...) {
    ThrowCallFailure(label_, "_NewEnum", CallKind::kForEach);
  }
}

namespace {

struct Registry {
  std::map<std::string, Factory> by_prog_id;  // keys lower case
  // Keys are lower case here too; each registration and lookup must go through Lower.
  std::map<std::string, InterfaceFactory> by_clsid;
};

Registry& TheRegistry() {
  // Built on first use, so classes can be registered from static initialisers in other files
  // whatever order those run in.
  static Registry r;
  return r;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes above 0x7F may be as plain char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

void RegisterClass(std::string prog_id, std::string clsid, Factory factory) {
  TheRegistry().by_prog_id[Lower(prog_id)] = factory;
  if (!clsid.empty()) {
    // The wrapper ignores the interface id, so this class hands out the same kind of object
    // whichever interface is asked for. Registering an identifier again replaces the earlier
    // factory.
    TheRegistry().by_clsid[Lower(clsid)] = [factory](std::string_view) { return factory(); };
  }
}

void RegisterClassId(std::string clsid, InterfaceFactory factory) {
  // Shares its map with RegisterClass, so whichever of the two registers a class id last decides
  // what it creates.
  TheRegistry().by_clsid[Lower(clsid)] = std::move(factory);
}

Ref CreateObject(std::string_view prog_id, std::string label) {
  if (TraceEnabled()) {
    Trace(std::string(prog_id), "CreateObject", CallKind::kGet,
          "create " + std::string(prog_id) + " -> " + label);
  }
  auto it = TheRegistry().by_prog_id.find(Lower(prog_id));
  if (it == TheRegistry().by_prog_id.end()) {
    throw AutomationError(std::string(prog_id), "CreateObject", CallKind::kGet,
                          "no class is registered under this programmatic identifier");
  }
  // A failing factory is reported under the programmatic identifier, not the label, since no Ref
  // exists yet.
  try {
    return Ref(it->second(), std::move(label));
  } catch (...) {
    ThrowCallFailure(std::string(prog_id), "CreateObject", CallKind::kGet);
  }
}

// Returns the bare object without a label, which is why GlobalSelection has to be given one. The
// interface id goes to the factory exactly as passed; only the class id is matched without regard
// to case.
ObjectPtr CreateObjectByClassId(std::string_view clsid, std::string_view iid) {
  if (TraceEnabled()) {
    Trace(std::string(clsid), "CoCreateInstance", CallKind::kGet,
          "create " + std::string(clsid) + " " + std::string(iid));
  }
  auto it = TheRegistry().by_clsid.find(Lower(clsid));
  if (it == TheRegistry().by_clsid.end()) {
    throw AutomationError(std::string(clsid), "CoCreateInstance", CallKind::kGet,
                          "class not registered");
  }
  try {
    return it->second(iid);
  } catch (...) {
    ThrowCallFailure(std::string(clsid), "CoCreateInstance", CallKind::kGet);
  }
}

Ref GlobalSelection(const ObjectPtr& global, const std::string& label, int32_t lcid) {
  if (TraceEnabled()) {
    Trace(label, "Selection", CallKind::kGet,
          "get " + label + " Selection (lcid:" + std::to_string(lcid) + ") [interface]");
  }
  // The cast gives null both for an unset pointer and for an object of another class, so both end
  // in "no such interface".
  auto* iface = dynamic_cast<GlobalInterface*>(global.get());
  if (!iface) {
    throw AutomationError(label, "Selection", CallKind::kGet, "no such interface");
  }
  try {
    ObjectPtr selection = iface->get_Selection(lcid);
    // Thrown here to be wrapped just below, which adds label and member. Unlike Ref::Get, a null
    // result is refused at once.
    if (!selection) throw CallRefused("nothing is selected");
    return Ref(selection, label + ".Selection");
  } catch (...) {
    ThrowCallFailure(label, "Selection", CallKind::kGet);
  }
}

}  // namespace automation
