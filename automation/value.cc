/*
 * Holds one automation value as a kind tag plus a variant, and converts it to C++ types, to text
 * and to trace notation. The factories set tag and data together; several kinds share a storage
 * type, so the tag must be checked before the data is read. Numeric, boolean and text conversions
 * first resolve references through Deref and throw ConversionError when a value does not fit. The
 * object, array and error accessors accept only their own kind.
 */
#include "automation/value.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>
#include <utility>

#include "automation/object.h"

namespace automation {

Value::Value(const Value& other)
    : kind_(other.kind_),
      data_(std::visit(
          [](const auto& alternative) {
            using Alternative = std::decay_t<decltype(alternative)>;
            // Names the alternative outright, so the copy holds the same type as the source.
            // Objects and arrays are shared with the copy, not duplicated, and a copied reference
            // points to the same variable.
            return Data(std::in_place_type<Alternative>, alternative);
          },
          other.data_)) {}

Value& Value::operator=(const Value& other) {
  // The copy is finished as a temporary before the target changes, so a copy that throws leaves
  // the old value intact. The line relies on move assignment; without it, it would call itself.
  if (this != &other) *this = Value(other);
  return *this;
}

Value Value::Short(int16_t v) {
  Value r;
  r.kind_ = Kind::kShort;
  // Widened to the int32_t that Long and Error also use; only kind_ tells them apart afterwards.
  r.data_ = int32_t{v};
  return r;
}
Value Value::Long(int32_t v) {
  Value r;
  r.kind_ = Kind::kLong;
  r.data_ = v;
  return r;
}
Value Value::Double(double v) {
  Value r;
  r.kind_ = Kind::kDouble;
  r.data_ = v;
  return r;
}
Value Value::String(std::string v) {
  Value r;
  r.kind_ = Kind::kString;
  r.data_ = std::move(v);
  return r;
}
Value Value::Bool(bool v) {
  Value r;
  r.kind_ = Kind::kBool;
  r.data_ = v;
  return r;
}
Value Value::Date(double serial) {
  Value r;
  r.kind_ = Kind::kDate;
  r.data_ = serial;
  return r;
}
Value Value::Error(int32_t code) {
  Value r;
  r.kind_ = Kind::kError;
  r.data_ = code;
  return r;
}
// Keeps just the pointer. The target must not be null and must outlive this value and its copies,
// because Deref and Describe read it each time they are called.
Value Value::StringRef(const std::string* target) {
  Value r;
  r.kind_ = Kind::kStringRef;
  r.data_ = target;
  return r;
}
Value Value::ShortRef(const int16_t* target) {
  Value r;
  r.kind_ = Kind::kShortRef;
  r.data_ = target;
  return r;
}
Value Value::LongRef(const int32_t* target) {
  Value r;
  r.kind_ = Kind::kLongRef;
  r.data_ = target;
  return r;
}
Value Value::Object(ObjectPtr object) {
  Value r;
  r.kind_ = Kind::kObject;
  r.data_ = std::move(object);
  return r;
}
Value Value::Array(std::vector<Value> elements) {
  Value r;
  r.kind_ = Kind::kArray;
  // The elements are const once stored, so copies of the value can share one vector without seeing
  // changes through each other.
  r.data_ = std::make_shared<const std::vector<Value>>(std::move(elements));
  return r;
}

// Takes a snapshot: a LongRef to a variable holding 7 becomes Long 7 and no longer follows the
// variable. Other kinds come back as a copy, and references inside an array stay references.
Value Value::Deref() const {
  switch (kind_) {
    case Kind::kStringRef:
      return String(*std::get<const std::string*>(data_));
    case Kind::kShortRef:
      return Short(*std::get<const int16_t*>(data_));
    case Kind::kLongRef:
      return Long(*std::get<const int32_t*>(data_));
    default:
      return *this;
  }
}

// Judges by kind, not by whether AsDouble would succeed: the string "12" and an empty value are
// not numeric here, though AsDouble turns them into 12 and 0.
bool Value::IsNumeric() const {
  switch (Deref().kind_) {
    case Kind::kShort:
    case Kind::kLong:
    case Kind::kDouble:
    case Kind::kDate:
    case Kind::kBool:
      return true;
    default:
      return false;
  }
}

double Value::AsDouble() const {
  Value v = Deref();
  switch (v.kind_) {
    case Kind::kShort:
    case Kind::kLong:
      return std::get<int32_t>(v.data_);
    case Kind::kDouble:
    case Kind::kDate:
      return std::get<double>(v.data_);
    case Kind::kBool:
      // True is -1, as in OLE Automation, so AsLong and AsShort give -1 as well.
      return std::get<bool>(v.data_) ? -1.0 : 0.0;
    case Kind::kEmpty:
      return 0.0;
    case Kind::kString: {
      const std::string& s = std::get<std::string>(v.data_);
      char* end = nullptr;
      double d = std::strtod(s.c_str(), &end);
      // The whole string must be a finite number: "12x" stops early and "1e999" becomes infinite,
      // so both are refused. The test for empty is needed because strtod would stop at the end of
      // "" too and return 0.
      if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(d)) {
        throw ConversionError("type mismatch: \"" + s + "\" is not a number");
      }
      return d;
    }
    default:
      throw ConversionError(std::string("type mismatch: a ") + KindName(v.kind_) +
                            " is not a number");
  }
}

int32_t Value::AsLong() const {
  // Rounds before the range check, with halves going to the even neighbour in the default rounding
  // mode: 2.5 gives 2 and 3.5 gives 4. So 2147483647.4 still fits, while 2147483648 is refused
  // before the cast.
  double d = std::nearbyint(AsDouble());
  if (d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max()) {
    throw ConversionError("overflow: " + FormatDouble(d) + " does not fit in a long");
  }
  return static_cast<int32_t>(d);
}

int16_t Value::AsShort() const {
  // Same steps as AsLong with the narrower range: 32767.4 gives 32767, but 32767.5 rounds to 32768
  // and overflows.
  double d = std::nearbyint(AsDouble());
  if (d < std::numeric_limits<int16_t>::min() || d > std::numeric_limits<int16_t>::max()) {
    throw ConversionError("overflow: " + FormatDouble(d) + " does not fit in a short");
  }
  return static_cast<int16_t>(d);
}

bool Value::AsBool() const {
  Value v = Deref();
  if (v.kind_ == Kind::kBool) return std::get<bool>(v.data_);
  if (v.kind_ == Kind::kString) {
    const std::string& s = std::get<std::string>(v.data_);
    if (EqualsIgnoreCase(s, "true")) return true;
    if (EqualsIgnoreCase(s, "false")) return false;
  }
  // Other strings must be numbers: "0" is false, "-1" is true, "yes" throws. Nothing is rounded,
  // so 0.5 is true, and an empty value is false.
  return v.AsDouble() != 0.0;
}

std::string Value::AsString() const {
  Value v = Deref();
  switch (v.kind_) {
    case Kind::kEmpty:
      return "";
    case Kind::kString:
      return std::get<std::string>(v.data_);
    case Kind::kShort:
    case Kind::kLong:
      return std::to_string(std::get<int32_t>(v.data_));
    case Kind::kDouble:
      return FormatDouble(std::get<double>(v.data_));
    case Kind::kBool:
      return std::get<bool>(v.data_) ? "True" : "False";
    case Kind::kDate:
      // Gives a date as readable text, whereas Describe writes its serial number.
      return base::ShortDateText(std::get<double>(v.data_));
    case Kind::kError:
      throw ConversionError("type mismatch: an error value has no text");
    default:
      throw ConversionError(std::string("type mismatch: a ") + KindName(v.kind_) +
                            " is not a text");
  }
}

ObjectPtr Value::AsObject() const {
  // References are not resolved, as no kind refers to an object. The pointer returned may be null,
  // because Value::Object accepts one.
  if (kind_ != Kind::kObject) {
    throw ConversionError(std::string("type mismatch: a ") + KindName(kind_) + " is not an object");
  }
  return std::get<ObjectPtr>(data_);
}

const std::vector<Value>& Value::AsArray() const {
  if (kind_ != Kind::kArray) {
    throw ConversionError(std::string("type mismatch: a ") + KindName(kind_) + " is not an array");
  }
  // The reference points into the shared vector, so the caller must keep a Value that holds this
  // array while using it.
  return *std::get<std::shared_ptr<const std::vector<Value>>>(data_);
}

int32_t Value::ErrorCode() const {
  // The tag check matters because a short or a long would also pass std::get<int32_t> and be taken
  // for an error code.
  if (kind_ != Kind::kError) throw ConversionError("not an error value");
  return std::get<int32_t>(data_);
}

namespace {
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    // Escaping the backslash keeps a typed \n distinct from a real line break. Line breaks are
    // escaped so that a traced call stays on one line.
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '\r') {
      out += "\\r";
      continue;
    }
    if (c == '\t') {
      out += "\\t";
      continue;
    }
    out += c;
  }
  return out + "\"";
}
}  // namespace

// Leaves references unresolved so the trace shows how an argument was passed: strref:"x" rather
// than string:"x". LabelArgs depends on the "kind:text" form, cutting after the first colon.
std::string Value::Describe() const {
  switch (kind_) {
    case Kind::kEmpty:
      return "empty";
    case Kind::kShort:
      return "short:" + std::to_string(std::get<int32_t>(data_));
    case Kind::kLong:
      return "long:" + std::to_string(std::get<int32_t>(data_));
    case Kind::kDouble:
      return "double:" + FormatDouble(std::get<double>(data_));
    case Kind::kDate:
      return "date:" + FormatDouble(std::get<double>(data_));
    case Kind::kString:
      return "string:" + Quote(std::get<std::string>(data_));
    case Kind::kBool:
      return std::get<bool>(data_) ? "bool:true" : "bool:false";
    case Kind::kError:
      return "error:" + std::to_string(std::get<int32_t>(data_));
    case Kind::kStringRef:
      return "strref:" + Quote(*std::get<const std::string*>(data_));
    case Kind::kShortRef:
      return "shortref:" + std::to_string(*std::get<const int16_t*>(data_));
    case Kind::kLongRef:
      return "longref:" + std::to_string(*std::get<const int32_t*>(data_));
    case Kind::kObject:
      return "object";
    case Kind::kArray: {
      // Elements are described in turn, nested arrays included: long 1 and string "a" give
      // array[2](long:1,string:"a").
      const auto& a = AsArray();
      std::string out = "array[" + std::to_string(a.size()) + "](";
      for (size_t i = 0; i < a.size(); ++i) {
        if (i) out += ",";
        out += a[i].Describe();
      }
      return out + ")";
    }
  }
  // Reached only if kind_ holds a number outside the enumeration.
  return "?";
}

// Wording for error messages, separate from the tags in Describe: a bool is "boolean" here and
// "bool" in the trace.
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kEmpty:
      return "empty value";
    case Kind::kShort:
      return "short";
    case Kind::kLong:
      return "long";
    case Kind::kDouble:
      return "double";
    case Kind::kString:
      return "string";
    case Kind::kBool:
      return "boolean";
    case Kind::kDate:
      return "date";
    case Kind::kError:
      return "error value";
    case Kind::kStringRef:
      return "string reference";
    case Kind::kShortRef:
      return "short reference";
    case Kind::kLongRef:
      return "long reference";
    case Kind::kObject:
      return "object reference";
    case Kind::kArray:
      return "array";
  }
  return "value";
}

}  // namespace automation
