// Automation values: the kinds of argument and result that cross a late-bound call.
//
// A Value is one of the kinds OLE Automation carries for the reports: short, long,
// string, boolean (true is -1), references to a caller's string, short or long variable
// (read when the callee looks at them, not when the call is built), object reference and
// one-dimensional array with lower bound 0; plus the kinds a cell hands back: double,
// date, empty and error.
#ifndef AUTOMATION_VALUE_H_
#define AUTOMATION_VALUE_H_

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "base/text.h"

namespace automation {

class Object;
using ObjectPtr = std::shared_ptr<Object>;

enum class Kind {
  kEmpty,
  kShort,
  kLong,
  kDouble,
  kString,
  kBool,
  kDate,
  kError,
  kStringRef,
  kShortRef,
  kLongRef,
  kObject,
  kArray,
};

// Raised when a value cannot be read as the kind asked for ("type mismatch",
// "overflow"). Callees turn it into a refused call.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Value {
 public:
  Value() = default;  // empty
  // A copy that finds no memory for its text throws std::bad_alloc, and nothing else:
  // the copy is built from the alternative itself, not by std::variant's copy
  // constructor, which in libstdc++ 12 destroys the half-built copy by visiting an
  // alternative that was never made when the copy of a string throws.
  Value(const Value& other);
  Value& operator=(const Value& other);
  Value(Value&&) noexcept = default;
  Value& operator=(Value&&) noexcept = default;
  ~Value() = default;

  static Value Short(int16_t v);
  static Value Long(int32_t v);
  static Value Double(double v);
  static Value String(std::string v);
  static Value Bool(bool v);
  static Value Date(double serial);
  static Value Error(int32_t code);  // an error value such as #N/A (code 2042)
  // References: *target must outlive every call that receives the value.
  static Value StringRef(const std::string* target);
  static Value ShortRef(const int16_t* target);
  static Value LongRef(const int32_t* target);
  static Value Object(ObjectPtr object);
  static Value Array(std::vector<Value> elements);

  Kind kind() const { return kind_; }
  // The value a reference points at now; any other value as it is.
  Value Deref() const;

  bool IsEmpty() const { return Deref().kind_ == Kind::kEmpty; }
  bool IsNumeric() const;  // short, long, double, date, bool
  bool IsText() const { return Deref().kind_ == Kind::kString; }

  // Conversions as the automation runtime makes them; ConversionError when refused.
  double AsDouble() const;
  int32_t AsLong() const;        // rounds half to even; overflow refused
  int16_t AsShort() const;       // overflow refused
  bool AsBool() const;           // numbers: non-zero is true; "True"/"False" texts
  std::string AsString() const;  // numbers in their shortest text form; True/False
  ObjectPtr AsObject() const;
  const std::vector<Value>& AsArray() const;
  int32_t ErrorCode() const;

  // "kind:value" for traces, e.g. short:1, strref:"a b", array[2](strref:"H4",strref:"H3").
  std::string Describe() const;

 private:
  using Data = std::variant<std::monostate, int32_t, double, std::string, bool, const std::string*,
                            const int16_t*, const int32_t*, ObjectPtr,
                            std::shared_ptr<const std::vector<Value>>>;
  Kind kind_ = Kind::kEmpty;
  Data data_;
};

// The text form the automation runtime gives a double: up to 15 significant digits,
// scientific notation ("1E+18") outside the range that reads well in plain digits.
using base::FormatDouble;

const char* KindName(Kind kind);

}  // namespace automation

#endif  // AUTOMATION_VALUE_H_
