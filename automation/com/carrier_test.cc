// The COM carrier in one process: automation values through VARIANTs both ways, and
// calls from a ComObject (the client side) into a served object (the server side), so
// that what the callee receives can be checked. Across processes the same code runs
// with COM's marshalling between the two sides (scripts/test-windows.sh).
#include <windows.h>
// After windows.h.
#include <gtest/gtest.h>
#include <oleauto.h>

#include "automation/com/busy.h"
#include "automation/com/com_object.h"
#include "automation/com/dispatch_server.h"
#include "automation/com/global_binding.h"
#include "automation/com/uncounted.h"
#include "automation/com/variant.h"
#include "automation/dispatch.h"

namespace automation::com {
namespace {

// Gives a test its own single-threaded apartment. A test's local objects are destroyed before
// TearDown runs, so the COM references they hold are released while the apartment still exists.
// The fixture calls CoInitializeEx itself rather than InitializeCom, so no message filter is
// registered here and waiting is left to the loop in CallWhileBusy.
class ComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SUCCEEDED also accepts S_FALSE, which COM returns when the thread is already initialized;
    // that result needs a matching CoUninitialize as well.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  }
  void TearDown() override { CoUninitialize(); }
};

// Remembers every call and answers with `answer`; refuses a member named "Refuse".
class Recorder : public Object {
 public:
  std::string_view TypeName() const override { return "Recorder"; }
  // A refused call throws before it is recorded, so it leaves both calls and seen as they were.
  Value Invoke(const Invocation& call) override {
    if (call.member == "Refuse") throw CallRefused("the sheet name is too long");
    calls.push_back(call);
    // What a reference points at is read now, while the call runs.
    seen.clear();
    // The texts follow the order of call.args, which for positional arguments is last first. The
    // list is cleared per call, so it describes the latest recorded call, while calls keeps them
    // all.
    for (const Value& v : call.args) seen.push_back(v.Deref().Describe());
    return answer;
  }
  std::vector<Value> Enumerate() override { return items; }

  std::vector<Invocation> calls;
  std::vector<std::string> seen;
  Value answer;
  std::vector<Value> items;
};

// A client-side Ref to `object`, served in this process.
Ref Served(ObjectPtr object, std::string label = "Obj") {
  // ServeObject hands back a reference that this function owns. The wrapper holds one of its own,
  // so the Release below leaves the served object alive for as long as the Ref needs it.
  IDispatch* dispatch = ServeObject(std::move(object));
  Ref ref(WrapDispatch(dispatch), std::move(label));
  dispatch->Release();
  return ref;
}

// Sends a value out through ToVariant and back through FromVariant, checking the VARIANT type in
// between and the description at the end. Comparing descriptions lets one table cover scalars,
// references and arrays alike.
TEST_F(ComTest, ValuesCrossAsTheirVariantKindsAndBack) {
  static const std::string text = "caf\xC3\xA9 | \xE2\x82\xAC";
  static const int16_t small = -7;
  static const int32_t large = 123456;
  struct Case {
    Value value;
    VARTYPE vt;
    std::string back;  // Describe() of the value read back
  } cases[] = {
      {Value::Short(-2), VT_I2, "short:-2"},
      {Value::Long(-4137), VT_I4, "long:-4137"},
      {Value::Double(0.1), VT_R8, "double:0.1"},
      {Value::String(text), VT_BSTR, Value::String(text).Describe()},
      {Value::String(""), VT_BSTR, "string:\"\""},
      {Value::Bool(true), VT_BOOL, "bool:true"},
      {Value::Bool(false), VT_BOOL, "bool:false"},
      {Value::Date(45000.5), VT_DATE, Value::Date(45000.5).Describe()},
      {Value::Error(2042), VT_ERROR, Value::Error(2042).Describe()},
      {Value(), VT_EMPTY, "empty"},
      {Value::StringRef(&text), VT_BYREF | VT_BSTR, Value::StringRef(&text).Describe()},
      {Value::ShortRef(&small), VT_BYREF | VT_I2, Value::ShortRef(&small).Describe()},
      {Value::LongRef(&large), VT_BYREF | VT_I4, Value::LongRef(&large).Describe()},
      {Value::Array({Value::Long(1), Value::String("H4"), Value::Bool(false)}),
       VT_ARRAY | VT_VARIANT,
       Value::Array({Value::Long(1), Value::String("H4"), Value::Bool(false)}).Describe()},
      {Value::Array({}), VT_ARRAY | VT_VARIANT, Value::Array({}).Describe()},
  };
  // No value in the table is an object, so neither conversion direction needs a real object
  // callback and both can answer null.
  auto no_objects = [](IDispatch*) -> ObjectPtr { return nullptr; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.Describe());
    CallStorage storage;
    VARIANT v;
    ToVariant(c.value, &v, storage, [](const ObjectPtr&) -> IDispatch* { return nullptr; });
    EXPECT_EQ(v.vt, c.vt) << VariantTypeName(v.vt);
    if (c.vt == VT_BOOL) {
      // COM's true is -1, with all bits set, and not 1; a callee that compares with VARIANT_TRUE
      // would take 1 for something else.
      EXPECT_EQ(v.boolVal, c.value.AsBool() ? -1 : 0);
    }
    if (c.vt == VT_ERROR) {
      // The error number sits in the low word under 0x800A0000: 2042 is 0x7FA, which gives
      // 0x800A07FA.
      EXPECT_EQ(static_cast<uint32_t>(v.scode), 0x800A07FAu);
    }
    if (c.vt & VT_ARRAY) {
      // Starts at a value the check below rejects, so a failed SafeArrayGetLBound cannot pass for
      // a lower bound of 0.
      LONG lower = -1;
      SafeArrayGetLBound(v.parray, 1, &lower);
      EXPECT_EQ(lower, 0);
    }
    CallStorage kept;
    EXPECT_EQ(FromVariant(v, no_objects, &kept).Describe(), c.back);
    // Frees the string or array that the VARIANT owns. For a VT_BYREF type VariantClear frees
    // nothing behind the pointer, so the static variables stay intact.
    VariantClear(&v);
  }
}

// These types are tested in the reading direction alone: several VARIANT types fold into one
// automation kind, so the description read back names the wider kind and not the VARIANT's own.
TEST_F(ComTest, KindsOnlyTheApplicationHandsBackAreRead) {
  auto no_objects = [](IDispatch*) -> ObjectPtr { return nullptr; };
  // Must outlive the cases: the VT_BYREF | VT_VARIANT row stores this variable's address and is
  // read only in the loop further down.
  VARIANT inner;
  VariantInit(&inner);
  inner.vt = VT_I4;
  inner.lVal = 9;
  struct Case {
    VARIANT v;
    std::string value;
  };
  std::vector<Case> cases;
  // The setter is a generic parameter so that a row can fill whichever union member its type uses.
  // The VARIANT is then copied bit by bit, which is enough because no row owns a string, an array
  // or an object; for the same reason nothing is cleared afterwards.
  auto add = [&](VARTYPE vt, auto set, std::string value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    set(v);
    cases.push_back({v, std::move(value)});
  };
  add(
      VT_R4, [](VARIANT& v) { v.fltVal = 1.5f; }, "double:1.5");
  // 200 tells an unsigned byte from a signed one, which would read back as -56.
  add(
      VT_UI1, [](VARIANT& v) { v.bVal = 200; }, "short:200");
  // Currency is an integer scaled by 10000, so 12345 reads as 1.2345.
  add(
      VT_CY, [](VARIANT& v) { v.cyVal.int64 = 12345; }, "double:1.2345");
  // Null and empty both become the empty value; a caller cannot tell them apart after the
  // conversion.
  add(
      VT_NULL, [](VARIANT&) {}, "empty");
  add(
      VT_BYREF | VT_VARIANT, [&](VARIANT& v) { v.pvarVal = &inner; }, "long:9");
  // The reverse of the outgoing error conversion: the low word 0x7E7 is 2023.
  add(
      VT_ERROR, [](VARIANT& v) { v.scode = static_cast<SCODE>(0x800A07E7); }, "error:2023");
  for (const Case& c : cases) {
    EXPECT_EQ(FromVariant(c.v, no_objects).Describe(), c.value) << VariantTypeName(c.v.vt);
  }
  VARIANT record;
  VariantInit(&record);
  // Only the type is set and no record is attached, so the refusal has to come from the type
  // alone.
  record.vt = VT_RECORD;
  try {
    FromVariant(record, no_objects);
    ADD_FAILURE() << "a record was read";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(), "a value of type VT_RECORD has no automation kind");
  }
}

// Makes calls through the client-side Ref and inspects the Invocation the served Recorder got.
// COM's dispatch flags and argument array lie between the two, so call kind, argument order and
// names all have to be rebuilt on the server side.
TEST_F(ComTest, EachKindOfCallArrivesAsTheCalleeExpects) {
  auto recorder = std::make_shared<Recorder>();
  Ref obj = Served(recorder);
  recorder->answer = Value::Long(42);
  EXPECT_EQ(obj.GetValue("Cells", {Value::Short(4), Value::Short(1)}).AsLong(), 42);
  obj.Set("Visible", Value::Bool(false));
  obj.SetIndexed("Subtotals", {Value::Short(1)}, Value::Bool(false));
  obj.Call("AutoFit");
  obj.CallNamed("OpenText", {{"filename", Value::String("a.txt")},
                             {"Origin", Value::Long(2)},
                             {"OtherChar", Value::String("|")}});
  // An assertion rather than an expectation: the lines below index calls 0 to 4 and would run past
  // the end if a call were lost.
  ASSERT_EQ(recorder->calls.size(), 5u);
  const Invocation& get = recorder->calls[0];
  EXPECT_EQ(get.kind, CallKind::kGet);
  EXPECT_EQ(get.member, "Cells");
  EXPECT_EQ(get.Positional(0)->AsShort(), 4);  // the member's own order, carried last first
  EXPECT_EQ(get.Positional(1)->AsShort(), 1);
  const Invocation& set = recorder->calls[1];
  EXPECT_EQ(set.kind, CallKind::kSet);
  EXPECT_FALSE(set.Assigned().AsBool());
  const Invocation& indexed = recorder->calls[2];
  EXPECT_EQ(indexed.kind, CallKind::kSetIndexed);
  // The assigned value is not counted among the positional arguments: the call carries an index
  // and a value, and the count is 1.
  EXPECT_EQ(indexed.PositionalCount(), 1u);
  EXPECT_EQ(indexed.Positional(0)->AsShort(), 1);
  EXPECT_EQ(recorder->calls[3].kind, CallKind::kCall);
  const Invocation& named = recorder->calls[4];
  EXPECT_EQ(named.kind, CallKind::kCallNamed);
  ASSERT_EQ(named.names.size(), 3u);
  // Parameter names are matched without regard to case: sent as "filename", found as "FILENAME".
  EXPECT_EQ(named.Named("FILENAME")->AsString(), "a.txt");
  EXPECT_EQ(named.Named("origin")->AsLong(), 2);
  EXPECT_EQ(named.Named("OtherChar")->AsString(), "|");
  EXPECT_EQ(named.PositionalCount(), 0u);
}

TEST_F(ComTest, ReferencesAreReadWhenTheCallIsMade) {
  auto recorder = std::make_shared<Recorder>();
  Ref obj = Served(recorder);
  std::string path = "first.txt";
  int16_t row = 1;
  // Holds the address of path, not its text, so the assignment made after this line is what the
  // callee reads. Both variables have to stay alive until the call returns.
  Value path_ref = Value::StringRef(&path);
  Value row_ref = Value::ShortRef(&row);
  path = "second.txt";  // changed after the values are built, before the call
  row = 5;
  obj.Call("Open", {path_ref, row_ref});
  ASSERT_EQ(recorder->calls.size(), 1u);
  // The row was passed second but stands at index 0, since positional arguments are carried last
  // first. It also arrives still a reference, not flattened to a plain short.
  EXPECT_EQ(recorder->calls[0].args[0].kind(), Kind::kShortRef);
  EXPECT_EQ(recorder->seen, (std::vector<std::string>{"short:5", "string:\"second.txt\""}));
}

TEST_F(ComTest, ObjectsArraysAndCollectionsCrossBothWays) {
  auto inner = std::make_shared<Recorder>();
  inner->answer = Value::String("inner");
  auto outer = std::make_shared<Recorder>();
  outer->answer = Value::Object(inner);
  outer->items = {Value::Object(inner), Value::Object(inner)};
  Ref obj = Served(outer);
  Ref child = obj.Get("Child");
  EXPECT_EQ(child.GetValue("Name").AsString(), "inner");
  // An object handed back as an argument is the callee's own object again.
  outer->answer = Value::Array({Value::Short(1), Value::String("x")});
  // The child wraps a dispatch interface that was served for inner. Passing it back must unwrap
  // it, so that the callee compares equal by pointer instead of receiving a wrapper around its own
  // object.
  Value array = obj.GetValue("Take", {Value::Object(child.object())});
  EXPECT_EQ(array.Describe(), "array[2](short:1,string:\"x\")");
  ASSERT_EQ(outer->calls.back().args.size(), 1u);
  EXPECT_EQ(outer->calls.back().args[0].AsObject(), inner);
  std::vector<Ref> items = obj.ForEach();
  ASSERT_EQ(items.size(), 2u);
  // Labels of enumerated items count from 1, so the item at index 1 is Obj[2].
  EXPECT_EQ(items[1].label(), "Obj[2]");
  EXPECT_EQ(items[1].GetValue("Name").AsString(), "inner");
  // Everything released: later calls are refused, not sent.
  ReleaseEveryObject();
  // obj still holds its wrapper after ReleaseEveryObject, so a Ref that outlives the release gets
  // an AutomationError when it is used. reason() is the bare cause, without the member and call
  // kind that what() puts in front.
  try {
    obj.Call("AutoFit");
    ADD_FAILURE() << "a released object was called";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.reason(), "the application has been released: the run is over");
  }
}

// An IDispatch that fails every Invoke as it was told to.
class Failing : public Uncounted<IDispatch, IID_IDispatch> {
 public:
  HRESULT hr = S_OK;
  UINT arg_error = 0;
  std::wstring description;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // The first name is the member and the rest are parameter names, as IDispatch defines it. A
  // known name gets its position plus one as its id, so looking up Location with a parameter
  // Missing yields 1 and DISPID_UNKNOWN.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    for (UINT i = 0; i < count; ++i) {
      ids[i] = std::wstring(names[i]) == L"Missing" ? DISPID_UNKNOWN : static_cast<DISPID>(i + 1);
    }
    // Runs after all ids are filled in, so the caller can tell from the id array which name was
    // unknown: the member itself or one of its parameters.
    for (UINT i = 0; i < count; ++i) {
      if (ids[i] == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                   EXCEPINFO* info, UINT* arg) override {
    if (hr == DISP_E_EXCEPTION && info) {
      *info = EXCEPINFO{};
      info->scode = static_cast<SCODE>(0x800A03EC);
      // The caller owns this string and frees it. An empty description becomes a null pointer,
      // which makes the client fall back on the text of the code in scode.
      info->bstrDescription = description.empty() ? nullptr : SysAllocString(description.c_str());
    }
    // An index into the argument array as carried, that is, counted from the last argument.
    if (arg) *arg = arg_error;
    return hr;
  }
};

// Drives a ComObject over a failing IDispatch and compares the message of the AutomationError.
// Rows with a failing hr fail in Invoke; rows with S_OK fail earlier, in the name look-up, because
// they use the name Missing.
TEST_F(ComTest, EveryFailureBecomesOneErrorNamingTheCallAndWhy) {
  struct Case {
    HRESULT hr;
    UINT arg_error;
    std::wstring description;
    std::function<void(const Ref&)> call;
    std::string message;
  } cases[] = {
      {DISP_E_EXCEPTION, 0, L"the chart sheet cannot be named \"x\"",
       [](const Ref& r) {
         r.CallNamed("Location", {{"Where", Value::Long(1)}});
       },
       "Chart.Location (call with named arguments): the chart sheet cannot be named \"x\""},
      // No description: the code's own text.
      {DISP_E_EXCEPTION, 0, L"", [](const Ref& r) { r.Call("Select"); }, "Chart.Select (call): "},
      {DISP_E_TYPEMISMATCH, 1, L"",
       [](const Ref& r) {
         // The array holds 3, 2, 1, so the reported index 1 is the argument at 3 - 1 = 2 in the
         // member's own order.
         r.Call("Add", {Value::Short(1), Value::Short(2), Value::Short(3)});
       },
       "Chart.Add (call): type mismatch in argument 2"},
      // rgvarg[0] holds the last named argument: they are carried last first.
      {DISP_E_TYPEMISMATCH, 0, L"",
       [](const Ref& r) {
         r.CallNamed("OpenText", {{"filename", Value::String("f")}, {"Origin", Value::Long(2)}});
       },
       "Chart.OpenText (call with named arguments): type mismatch in the argument Origin"},
      {DISP_E_TYPEMISMATCH, 0, L"", [](const Ref& r) { r.Set("Zoom", Value::String("big")); },
       "Chart.Zoom (set): type mismatch in the value assigned"},
      {DISP_E_MEMBERNOTFOUND, 0, L"", [](const Ref& r) { r.GetValue("Nothing"); },
       "Chart.Nothing (get): "},
      {S_OK, 0, L"", [](const Ref& r) { r.Call("Missing"); },
       "Chart.Missing (call): the object has no member of this name"},
      {S_OK, 0, L"",
       [](const Ref& r) {
         r.CallNamed("Location", {{"Missing", Value::Long(1)}});
       },
       "Chart.Location (call with named arguments): the member has no parameter named Missing"},
  };
  for (const Case& c : cases) {
    Failing failing;
    failing.hr = c.hr;
    failing.arg_error = c.arg_error;
    failing.description = c.description;
    // Failing lives on the stack and is not reference counted. It is declared before the Ref so
    // that it is destroyed after it, when the wrapper no longer points at it.
    Ref chart(std::make_shared<ComObject>(&failing), "Chart");
    try {
      c.call(chart);
      ADD_FAILURE() << c.message << ": no error";
    } catch (const AutomationError& e) {
      std::string what = e.what();
      // Compares the beginning only, since the system's text for a code varies with the language
      // of Windows. A row whose expected message ends in a space marks such a text and is checked
      // further for the code.
      EXPECT_EQ(what.substr(0, c.message.size()), c.message);
      if (c.message.back() == ' ') {
        // The system's text of the code, with the code itself.
        char code[16];
        // For an exception the code shown is the scode that Invoke filled in, not
        // DISP_E_EXCEPTION, which would only say that there was one.
        std::snprintf(code, sizeof code, "0x%08lX",
                      static_cast<unsigned long>(c.hr == DISP_E_EXCEPTION ? 0x800A03EC : c.hr));
        EXPECT_NE(what.find(code), std::string::npos) << what;
      }
    }
  }
}

TEST_F(ComTest, TheGlobalObjectAnswersSelectionThroughItsInterfaceWithTheLocale) {
  class Global : public GlobalInterface {
   public:
    std::string_view TypeName() const override { return "Global"; }
    // Refuses access by name, so the test passes only if the selection is read through
    // get_Selection.
    Value Invoke(const Invocation&) override { throw CallRefused("by name"); }
    ObjectPtr get_Selection(int32_t locale) override {
      lcid = locale;
      return selection;
    }
    int32_t lcid = 0;
    ObjectPtr selection = std::make_shared<Recorder>();
  };
  auto global = std::make_shared<Global>();
  IID iid;
  CLSIDFromString(L"{000208D9-0000-0000-C000-000000000046}", &iid);
  // Served under the extra interface id, so QueryInterface answers for that id too; the client is
  // then built on the pointer obtained through it.
  IDispatch* served = ServeObject(global, &iid);
  IDispatch* through_interface = nullptr;
  ASSERT_TRUE(SUCCEEDED(served->QueryInterface(iid, reinterpret_cast<void**>(&through_interface))));
  auto client = std::make_shared<ComGlobal>(through_interface);
  through_interface->Release();
  served->Release();
  Ref selection = GlobalSelection(client, "ExcelGlobal", 1033);
  EXPECT_EQ(global->lcid, 1033);
  EXPECT_EQ(selection.label(), "ExcelGlobal.Selection");
  // Unwraps the client's dispatch pointer to the object served behind it, so the check is one of
  // identity and not just of an equal description.
  EXPECT_EQ(ServedObject(static_cast<ComObject*>(selection.object().get())->dispatch()),
            global->selection);
}

// An application with a main window `hwnd` (none: Hwnd refused) and a selection of its
// own; as a global object, its Application is `application` (unset: itself).
class Instance : public Object {
 public:
  std::string_view TypeName() const override { return "Application"; }
  Value Invoke(const Invocation& call) override {
    // An empty hwnd falls through to the refusal at the end, which stands for an instance whose
    // window cannot be read.
    if (call.member == "Hwnd" && !hwnd.IsEmpty()) return hwnd;
    if (call.member == "Application") return Value::Object(application ? application : self.lock());
    if (call.member == "Selection") return Value::Object(selection);
    throw CallRefused("no member " + call.member);
  }
  Value hwnd;
  // Weak, because a shared pointer to itself would keep the instance alive forever.
  std::weak_ptr<Object> self;
  ObjectPtr application;
  ObjectPtr selection = std::make_shared<Recorder>();
};

std::shared_ptr<Instance> MakeInstance(Value hwnd) {
  auto instance = std::make_shared<Instance>();
  instance->hwnd = std::move(hwnd);
  // Set after construction: the object cannot obtain the shared pointer that owns it while its
  // constructor runs.
  instance->self = instance;
  return instance;
}

// The object whose Selection the bound global object reads.
ObjectPtr SelectionReached(IDispatch* global, const ObjectPtr& application) {
  // Takes the same two steps as a real use, binding first and reading Selection second, then
  // returns the served object so that callers can compare pointers. The result is a shared pointer
  // and stays valid after the global reference is released.
  ObjectPtr bound = BindGlobal(global, application);
  Ref selection = GlobalSelection(bound, "ExcelGlobal", 1033);
  return ServedObject(static_cast<ComObject*>(selection.object().get())->dispatch());
}

// The window handle identifies an instance. With 0x10010 on both sides the global object's own
// selection is used; with 0x20020, or with no readable handle, the selection comes from the
// report's application instead.
TEST_F(ComTest, TheGlobalObjectIsBoundToTheReportsOwnInstance) {
  auto own = MakeInstance(Value::Long(0x10010));
  Ref app = Served(own, "ExcelApp");
  const struct {
    const char* name;
    Value global_window;  // Hwnd of the global object's Application
    bool own_instance;    // the global object answers for the report's instance
  } cases[] = {
      {"the same instance", Value::Long(0x10010), true},
      {"the user's instance", Value::Long(0x20020), false},
      {"an instance whose window cannot be read", Value(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The global object gets no window of its own; the handle to compare is on the object its
    // Application member returns.
    auto global = MakeInstance(Value());
    global->application = MakeInstance(c.global_window);
    IDispatch* served = ServeObject(global);
    ObjectPtr reached = SelectionReached(served, app.object());
    served->Release();
    // Its own selection where it answers for the report's instance, else the report's.
    EXPECT_EQ(reached, c.own_instance ? global->selection : own->selection);
  }
  // With no application to compare with, the global object answers as it is.
  auto lone = MakeInstance(Value::Long(7));
  // This instance has no separate application set, so its Application is itself. Without an
  // instance to compare with, even a readable window changes nothing.
  IDispatch* served = ServeObject(lone);
  EXPECT_EQ(SelectionReached(served, nullptr), lone->selection);
  served->Release();
}

}  // namespace
}  // namespace automation::com

namespace automation::com {
namespace {

// Refuses its first `refusals` calls (name look-ups and invocations alike) as a busy
// application does, then answers every get with 42.
class Busy : public Uncounted<IDispatch, IID_IDispatch> {
 public:
  HRESULT refusal = RPC_E_SERVERCALL_RETRYLATER;
  int refusals = 0;
  int calls = 0;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID,
                                          DISPID* ids) override {
    // Counts before comparing, and shares the counter with Invoke: with refusals at 5, calls 1 to
    // 5 are refused and the sixth is answered, whichever method it reaches.
    if (++calls <= refusals) return refusal;
    for (UINT i = 0; i < count; ++i) ids[i] = static_cast<DISPID>(i + 1);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    if (++calls <= refusals) return refusal;
    // A caller that wants no value may pass a null result pointer.
    if (result) {
      result->vt = VT_I4;
      result->lVal = 42;
    }
    return S_OK;
  }
};

class BusyTest : public ComTest {
 protected:
  void TearDown() override {
    // The limit is one variable for the whole process, so a test that shortens it would otherwise
    // change how long later tests wait.
    SetBusyLimit(kDefaultBusyLimitMs);
    ComTest::TearDown();
  }
};

// Needs no apartment, since RetryDelay only computes. Half of 30 is 15, raised to the minimum of
// 20; half of 5000 is 2500, cut to 1000; at 59990 of 60000 only 10 ms are left. At the limit, and
// with a limit of 0 from the start, the answer is -1.
TEST(BusyDelayTest, GrowsWithTheTimeWaitedAndStopsAtTheLimit) {
  struct {
    DWORD waited, limit;
    long delay;
  } cases[] = {
      {0, 60000, 20},     {30, 60000, 20},     {100, 60000, 50},
      {1500, 60000, 750}, {5000, 60000, 1000}, {59990, 60000, 10},
      {60000, 60000, -1}, {70000, 60000, -1},  {0, 0, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RetryDelay(c.waited, c.limit), c.delay) << c.waited << " of " << c.limit;
  }
}

// Both refusals are retried until the application answers; the value is its answer.
TEST_F(BusyTest, ARefusedCallIsMadeAgainUntilTheApplicationAnswers) {
  for (HRESULT refusal : {RPC_E_SERVERCALL_RETRYLATER, RPC_E_CALL_REJECTED}) {
    Busy busy;
    busy.refusal = refusal;
    busy.refusals = 5;  // three look-ups, then two invocations
    Ref app(std::make_shared<ComObject>(&busy), "ExcelApp");
    EXPECT_EQ(app.GetValue("Version").Describe(), "long:42");
    // Five refusals plus two answers, one for the name look-up and one for the get: 5 + 2 = 7.
    EXPECT_EQ(busy.calls, 7);
  }
}

// Past the limit the call fails as refused by a busy application, naming the member;
// with a limit of 0 the first refusal ends it.
TEST_F(BusyTest, AnApplicationBusyPastTheLimitFailsTheCall) {
  struct {
    DWORD limit;
    std::string message;
  } cases[] = {
      {300,
       "ExcelApp.Visible (set): the application stayed busy and refused the call for 1 "
       "second"},
      {0, "ExcelApp.Visible (set): the application was busy and refused the call"},
  };
  for (const auto& c : cases) {
    SetBusyLimit(c.limit);
    Busy busy;
    busy.refusal = RPC_E_CALL_REJECTED;
    // More refusals than can be used up within the limit, so the wait ends by time and not by an
    // answer.
    busy.refusals = 1 << 30;
    Ref app(std::make_shared<ComObject>(&busy), "ExcelApp");
    const ULONGLONG started = GetTickCount64();
    try {
      app.Set("Visible", Value::Bool(false));
      ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
      EXPECT_EQ(e.cause(), Cause::kApplicationBusy);
    }
    const ULONGLONG took = GetTickCount64() - started;
    // Both ends are bounded: the call must not give up early, and because a delay is cut to the
    // time left, it must not overrun the limit by much either.
    EXPECT_GE(took + 20, c.limit);  // the tick counter's own grain
    EXPECT_LT(took, c.limit + 1000);
    if (c.limit == 0) {
      // RetryDelay(0, 0) is -1, so the refused name look-up is not repeated and the property is
      // never invoked.
      EXPECT_EQ(busy.calls, 1);
    }
  }
}

}  // namespace
}  // namespace automation::com
