/*
 * Checks automation values and calls without COM: how values become text and numbers, and what a
 * callee sees of a call made through a Ref. Recorder plays the callee and keeps the last
 * Invocation, so a test makes a call and then inspects that copy. The later tests cover the error
 * that a refused call raises and the creation of objects by programmatic id.
 */
#include <gtest/gtest.h>

#include <memory>

#include "automation/dispatch.h"
#include "automation/object.h"
#include "automation/value.h"

namespace automation {
namespace {

// Fifteen digits print in full; a sixteenth moves the value to an exponent, rounded to fifteen
// significant digits. The same rounding makes 0.1 + 0.2, which is not exactly 0.3 in binary, print
// as 0.3.
TEST(AutomationValueTest, FormatsDoublesAsTheRuntimeDoes) {
  struct {
    double in;
    const char* out;
  } cases[] = {{2005, "2005"},
               {1.5, "1.5"},
               {1e18, "1E+18"},
               {-0.25, "-0.25"},
               {123456789012345, "123456789012345"},
               {1234567890123456, "1.23456789012346E+15"},
               {0.1 + 0.2, "0.3"},
               {1e-7, "1E-07"},
               {0.0001, "0.0001"},
               {-7, "-7"}};
  for (const auto& c : cases) EXPECT_EQ(FormatDouble(c.in), c.out) << c.in;
}

TEST(AutomationValueTest, ConvertsAndRefusesAsTheRuntimeDoes) {
  EXPECT_EQ(Value::Bool(true).AsLong(), -1);  // true is -1
  EXPECT_EQ(Value::Double(2.5).AsLong(), 2);  // half to even
  // 3.5 goes up to the even 4 where 2.5 goes down to 2, so the pair rules out both truncation and
  // rounding halves up.
  EXPECT_EQ(Value::Double(3.5).AsShort(), 4);
  EXPECT_EQ(Value::Date(38354).AsString(), "1/2/2005");
  EXPECT_EQ(Value::Date(61).AsString(), "3/1/1900");  // after the phantom 29 Feb 1900
  EXPECT_EQ(Value().AsString(), "");
  EXPECT_EQ(Value::Bool(false).AsString(), "False");
  // 40000 is above 32767, the largest 16-bit value: it is refused, not wrapped.
  EXPECT_THROW(Value::Long(40000).AsShort(), ConversionError);
  EXPECT_THROW(Value::Error(2042).AsString(), ConversionError);
  EXPECT_THROW(Value::String("abc").AsDouble(), ConversionError);
}

TEST(AutomationValueTest, ReferencesAreReadWhenTheCalleeLooks) {
  std::string text = "before";
  int16_t number = 1;
  Value s = Value::StringRef(&text), n = Value::ShortRef(&number);
  text = "after";
  number = 7;
  EXPECT_EQ(s.AsString(), "after");
  EXPECT_EQ(n.AsLong(), 7);
  EXPECT_EQ(s.Describe(), "strref:\"after\"");
  EXPECT_EQ(Value::Array({Value::Short(1), Value::String("a\"b")}).Describe(),
            "array[2](short:1,string:\"a\\\"b\")");
}

// Records what it receives and answers "Echo" with the member-order arguments.
class Recorder : public Object {
 public:
  std::string_view TypeName() const override { return "Recorder"; }
  Value Invoke(const Invocation& call) override {
    // Stored before the member is looked at, so a refused call is recorded too.
    last = call;
    if (EqualsIgnoreCase(call.member, "Fail")) throw CallRefused("it always fails");
    if (EqualsIgnoreCase(call.member, "Child")) return Value::Object(std::make_shared<Recorder>());
    // Other members answer with a plain number. The check on "Count" below depends on that not
    // being an object.
    return Value::Long(static_cast<int32_t>(call.args.size()));
  }
  Invocation last;
};

TEST(AutomationCallTest, CarriesArgumentsLastFirstWithNamesPaired) {
  auto recorder = std::make_shared<Recorder>();
  Ref ref(recorder, "Obj");
  ref.Call("Method", {Value::Short(1), Value::Short(2), Value::Short(3)});
  ASSERT_EQ(recorder->last.args.size(), 3u);
  EXPECT_EQ(recorder->last.args[0].AsLong(), 3);  // last first
  EXPECT_EQ(recorder->last.Positional(0)->AsLong(), 1);
  EXPECT_EQ(recorder->last.Positional(2)->AsLong(), 3);
  // A position past the end gives null and does not throw.
  EXPECT_EQ(recorder->last.Positional(3), nullptr);

  ref.CallNamed("Named", {{"First", Value::Short(10)}, {"Second", Value::String("x")}});
  // The names are reversed along with the values, so the pair given second comes first.
  EXPECT_EQ(recorder->last.names.front(), "Second");
  EXPECT_EQ(recorder->last.Named("first")->AsLong(), 10);  // names without regard to case
  // No argument is positional here, so Param has to find the value by its name.
  EXPECT_EQ(recorder->last.Param(1, "Second")->AsString(), "x");
  EXPECT_EQ(recorder->last.PositionalCount(), 0u);

  ref.SetIndexed("HasAxis", {Value::Long(3)}, Value::Bool(false));
  EXPECT_EQ(recorder->last.kind, CallKind::kSetIndexed);
  EXPECT_FALSE(recorder->last.Assigned().AsBool());
  // The assigned value is kept apart from the index: position 0 is the 3, not the false.
  EXPECT_EQ(recorder->last.Positional(0)->AsLong(), 3);
}

TEST(AutomationCallTest, ARefusedCallNamesObjectMemberKindAndReason) {
  Ref ref(std::make_shared<Recorder>(), "ReportChart");
  Ref child = ref.Get("Child", {Value::Short(2)});
  // The child's label is built from the parent's label, the member and the arguments, and later
  // errors repeat it.
  EXPECT_EQ(child.label(), "ReportChart.Child(2)");
  try {
    child.Set("Fail", Value::Bool(true));
    FAIL() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(std::string(e.what()), "ReportChart.Child(2).Fail (set): it always fails");
    EXPECT_EQ(e.member(), "Fail");
    EXPECT_EQ(e.kind(), CallKind::kSet);
  }
  // A get that must hand out an object refuses a plain value.
  EXPECT_THROW(ref.Get("Count"), AutomationError);
  EXPECT_THROW(Ref().Call("Anything"), AutomationError);
}

TEST(AutomationCallTest, CreatesByProgrammaticIdWithoutRegardToCase) {
  RegisterClass("Test.Recorder", "", [] { return std::make_shared<Recorder>(); });
  EXPECT_TRUE(CreateObject("test.RECORDER", "R"));
  EXPECT_THROW(CreateObject("No.Such", "N"), AutomationError);
}

}  // namespace
}  // namespace automation
