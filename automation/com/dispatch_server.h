// The server side of the COM carrier (Windows only): an automation object served as an
// IDispatch. GetIDsOfNames gives one DISPID per name (members and argument names alike,
// without regard to case); Invoke turns DISPPARAMS back into an Invocation: arguments
// last first as they arrive, named arguments paired with their names, references to
// copies of the values. DISPID_NEWENUM answers an IEnumVARIANT over the collection.
// A refused call is DISP_E_EXCEPTION with the refusal's text as the EXCEPINFO description.
#ifndef AUTOMATION_COM_DISPATCH_SERVER_H_
#define AUTOMATION_COM_DISPATCH_SERVER_H_

#include <oaidl.h>
#include <windows.h>

#include <functional>

#include "automation/object.h"

namespace automation::com {

// Counts the server's objects: `on_first`/`on_last` run when the count leaves and
// reaches 0 (a local server adds and releases its process reference there).
struct ServerLifetime {
  std::function<void()> object_created;
  std::function<void()> object_destroyed;
};
void SetServerLifetime(ServerLifetime lifetime);

// A new IDispatch (reference count 1) serving `object`. `extra_iid`, when given, is an
// interface id the object answers besides IDispatch (the global object's own).
IDispatch* ServeObject(ObjectPtr object, const IID* extra_iid = nullptr);

// The object served by `dispatch` when it is one of ours in this process, else nullptr.
ObjectPtr ServedObject(IDispatch* dispatch);

// A class factory creating served objects with `create(iid)`.
using ServedFactory = std::function<ObjectPtr(REFIID iid)>;
IClassFactory* MakeClassFactory(ServedFactory create, const IID* extra_iid = nullptr);

}  // namespace automation::com

#endif  // AUTOMATION_COM_DISPATCH_SERVER_H_
