#include "automation/value.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "automation/object.h"

namespace automation {

Value Value::Short(int16_t v) {
  Value r;
  r.kind_ = Kind::kShort;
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
  r.data_ = std::make_shared<const std::vector<Value>>(std::move(elements));
  return r;
}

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
      return std::get<bool>(v.data_) ? -1.0 : 0.0;
    case Kind::kEmpty:
      return 0.0;
    case Kind::kString: {
      const std::string& s = std::get<std::string>(v.data_);
      char* end = nullptr;
      double d = std::strtod(s.c_str(), &end);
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
  double d = std::nearbyint(AsDouble());
  if (d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max()) {
    throw ConversionError("overflow: " + FormatDouble(d) + " does not fit in a long");
  }
  return static_cast<int32_t>(d);
}

int16_t Value::AsShort() const {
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
    case Kind::kDate: {
      // Short date m/d/yyyy of the 1900 date system (serial 1 is 1 Jan 1900, and
      // serial 60 the phantom 29 Feb 1900 the application counts).
      double serial = std::get<double>(v.data_);
      long days = static_cast<long>(std::floor(serial));
      if (days < 1) return FormatDouble(serial);
      if (days == 60) return "2/29/1900";
      long z = days - (days < 60 ? 25568 : 25569) + 719468;  // days since 0000-03-01
      long era = (z >= 0 ? z : z - 146096) / 146097;
      long doe = z - era * 146097;
      long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
      long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
      long mp = (5 * doy + 2) / 153;
      long d = doy - (153 * mp + 2) / 5 + 1;
      long m = mp < 10 ? mp + 3 : mp - 9;
      long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
      return std::to_string(m) + "/" + std::to_string(d) + "/" + std::to_string(y);
    }
    case Kind::kError:
      throw ConversionError("type mismatch: an error value has no text");
    default:
      throw ConversionError(std::string("type mismatch: a ") + KindName(v.kind_) +
                            " is not a text");
  }
}

ObjectPtr Value::AsObject() const {
  if (kind_ != Kind::kObject) {
    throw ConversionError(std::string("type mismatch: a ") + KindName(kind_) + " is not an object");
  }
  return std::get<ObjectPtr>(data_);
}

const std::vector<Value>& Value::AsArray() const {
  if (kind_ != Kind::kArray) {
    throw ConversionError(std::string("type mismatch: a ") + KindName(kind_) + " is not an array");
  }
  return *std::get<std::shared_ptr<const std::vector<Value>>>(data_);
}

int32_t Value::ErrorCode() const {
  if (kind_ != Kind::kError) throw ConversionError("not an error value");
  return std::get<int32_t>(data_);
}

namespace {
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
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
      const auto& a = AsArray();
      std::string out = "array[" + std::to_string(a.size()) + "](";
      for (size_t i = 0; i < a.size(); ++i) {
        if (i) out += ",";
        out += a[i].Describe();
      }
      return out + ")";
    }
  }
  return "?";
}

std::string FormatDouble(double v) {
  if (v == 0) return "0";
  if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v > 0 ? "Infinity" : "-Infinity");
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", v);  // 15 significant digits
  // Split mantissa digits and exponent.
  std::string s(buf);
  size_t e = s.find('e');
  int exponent = std::stoi(s.substr(e + 1));
  std::string mant = s.substr(0, e);
  bool negative = mant[0] == '-';
  if (negative) mant.erase(0, 1);
  std::string digits;
  for (char c : mant)
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  if (exponent >= 15 || exponent < -5) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char eb[16];
    std::snprintf(eb, sizeof eb, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + eb;
  }
  if (exponent < 0) {
    out += "0." + std::string(-exponent - 1, '0') + digits;
  } else if (static_cast<int>(digits.size()) <= exponent + 1) {
    out += digits + std::string(exponent + 1 - digits.size(), '0');
  } else {
    out += digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
  }
  return out;
}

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
