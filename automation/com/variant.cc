/*
 * Converts automation values to VARIANTs and back. ToVariant and FromVariant recurse through
 * arrays and leave objects to the callback they are given. What a VARIANT holds by value belongs
 * to that VARIANT and goes with VariantClear; what it points at by reference lies in the call's
 * CallStorage, which must therefore outlive every use of the VARIANT or of a reference Value made
 * from it. A value or object that cannot cross ends in a ConversionError.
 */
#include "automation/com/variant.h"

#include <oleauto.h>

#include <vector>

#include "automation/utf16.h"

namespace automation::com {

namespace {

// Added to a cell error's code on the way out and taken off on the way in: 2042 travels as
// 0x800A07FA.
constexpr uint32_t kCellErrorBase = 0x800A0000;

BSTR MakeBstr(const std::string& text) {
  std::wstring wide = ToWide(text);
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

}  // namespace

std::wstring ToWide(const std::string& text) { return Widen(text); }

std::string FromBstr(BSTR text) {
  if (!text) return "";
  return Narrow(std::wstring_view(text, SysStringLen(text)));
}

// Frees the string each slot holds now: a callee that replaced one through its VT_BYREF pointer
// has freed the old one and left the new one to this side.
CallStorage::~CallStorage() {
  for (BSTR b : bstrs_) SysFreeString(b);
}

// The containers are deques because adding at the end leaves earlier elements where they are; a
// vector could move them while VARIANTs still point there.
BSTR* CallStorage::String(const std::string& value) {
  bstrs_.push_back(MakeBstr(value));
  return &bstrs_.back();
}
int16_t* CallStorage::Short(int16_t value) { return &shorts_.emplace_back(value); }
int32_t* CallStorage::Long(int32_t value) { return &longs_.emplace_back(value); }
const std::string* CallStorage::KeepString(std::string value) {
  return &strings_.emplace_back(std::move(value));
}
const int16_t* CallStorage::KeepShort(int16_t value) { return &shorts_.emplace_back(value); }
const int32_t* CallStorage::KeepLong(int32_t value) { return &longs_.emplace_back(value); }

void ToVariant(const Value& value, VARIANT* out, CallStorage& storage,
               const ObjectToDispatch& to_dispatch) {
  VariantInit(out);
  switch (value.kind()) {
    case Kind::kEmpty:
      return;
    case Kind::kShort:
      out->vt = VT_I2;
      out->iVal = value.AsShort();
      return;
    case Kind::kLong:
      out->vt = VT_I4;
      out->lVal = value.AsLong();
      return;
    case Kind::kDouble:
      out->vt = VT_R8;
      out->dblVal = value.AsDouble();
      return;
    case Kind::kDate:
      out->vt = VT_DATE;
      out->date = value.AsDouble();
      return;
    case Kind::kString:
      out->vt = VT_BSTR;
      out->bstrVal = MakeBstr(value.AsString());
      return;
    case Kind::kBool:
      out->vt = VT_BOOL;
      out->boolVal = value.AsBool() ? VARIANT_TRUE : VARIANT_FALSE;
      return;
    case Kind::kError:
      out->vt = VT_ERROR;
      out->scode = static_cast<SCODE>(kCellErrorBase + static_cast<uint32_t>(value.ErrorCode()));
      return;
    case Kind::kStringRef:
      out->vt = VT_BYREF | VT_BSTR;
      out->pbstrVal = storage.String(value.AsString());
      return;
    case Kind::kShortRef:
      out->vt = VT_BYREF | VT_I2;
      out->piVal = reinterpret_cast<SHORT*>(storage.Short(value.AsShort()));
      return;
    case Kind::kLongRef:
      out->vt = VT_BYREF | VT_I4;
      out->plVal = reinterpret_cast<LONG*>(storage.Long(value.AsLong()));
      return;
    case Kind::kObject: {
      ObjectPtr object = value.AsObject();
      IDispatch* dispatch = object ? to_dispatch(object) : nullptr;
      // A null object is passed on as a null VT_DISPATCH; only a real object that yields no
      // interface is an error. The throw comes before vt is set, so `out` stays empty.
      if (object && !dispatch)
        throw ConversionError("this object cannot be passed to the application");
      out->vt = VT_DISPATCH;
      out->pdispVal = dispatch;
      return;
    }
    case Kind::kArray: {
      const std::vector<Value>& elements = value.AsArray();
      SAFEARRAYBOUND bound{static_cast<ULONG>(elements.size()), 0};
      SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
      if (!array) throw ConversionError("out of memory for an array");
      VARIANT* data = nullptr;
      SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
      try {
        for (size_t i = 0; i < elements.size(); ++i) {
          // The new array's elements start as VT_EMPTY, so after a failure part of the way
          // SafeArrayDestroy can clear all of them, those filled and those not.
          ToVariant(elements[i], &data[i], storage, to_dispatch);
        }
      } catch (...) {
        SafeArrayUnaccessData(array);
        SafeArrayDestroy(array);
        throw;
      }
      SafeArrayUnaccessData(array);
      out->vt = VT_ARRAY | VT_VARIANT;
      out->parray = array;
      return;
    }
  }
}

namespace {

// Copies a one-dimensional array of any lower bound into a list from 0: bounds 1 to 3 give three
// elements. A null array gives an empty list.
Value FromArray(SAFEARRAY* array, VARTYPE element_type, const DispatchToObject& to_object,
                CallStorage* storage) {
  if (!array) return Value::Array({});
  if (SafeArrayGetDim(array) != 1) {
    throw ConversionError("an array of " + std::to_string(SafeArrayGetDim(array)) +
                          " dimensions, where one is taken");
  }
  // With these starting values the loop runs zero times; an empty array does the same, its upper
  // bound being one below its lower.
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  std::vector<Value> elements;
  for (LONG i = lower; i <= upper; ++i) {
    VARIANT element;
    VariantInit(&element);
    HRESULT hr;
    if (element_type == VT_VARIANT) {
      hr = SafeArrayGetElement(array, &i, &element);
    } else {
      element.vt = element_type;
      // SafeArrayGetElement copies the bare value, so the type is set by hand first. A string or
      // interface it delivers is a copy or reference of its own, which is why both paths below
      // clear the element.
      hr = SafeArrayGetElement(array, &i, &element.lVal);  // the union's first byte
    }
    if (FAILED(hr)) throw ConversionError("an array element cannot be read");
    try {
      elements.push_back(FromVariant(element, to_object, storage));
    } catch (...) {
      VariantClear(&element);
      throw;
    }
    VariantClear(&element);
  }
  return Value::Array(std::move(elements));
}

}  // namespace

// The order of the tests matters: arrays first, since VT_BYREF may be set on them too, then the
// other references, and last plain values by exact type.
Value FromVariant(const VARIANT& in, const DispatchToObject& to_object, CallStorage* storage) {
  VARTYPE vt = in.vt;
  if (vt & VT_ARRAY) {
    SAFEARRAY* array = (vt & VT_BYREF) ? (in.pparray ? *in.pparray : nullptr) : in.parray;
    return FromArray(array, static_cast<VARTYPE>(vt & VT_TYPEMASK), to_object, storage);
  }
  if (vt == (VT_BYREF | VT_VARIANT)) {
    if (!in.pvarVal) return Value();
    return FromVariant(*in.pvarVal, to_object, storage);
  }
  if (vt & VT_BYREF) {
    switch (vt & VT_TYPEMASK) {
      case VT_BSTR: {
        std::string text = FromBstr(in.pbstrVal ? *in.pbstrVal : nullptr);
        return storage ? Value::StringRef(storage->KeepString(std::move(text)))
                       : Value::String(std::move(text));
      }
      case VT_I2:
        return storage ? Value::ShortRef(storage->KeepShort(*in.piVal)) : Value::Short(*in.piVal);
      case VT_I4:
        return storage ? Value::LongRef(storage->KeepLong(*in.plVal)) : Value::Long(*in.plVal);
      default: {
        // VariantCopyInd fetches the value behind the pointer and drops VT_BYREF, so the nested
        // call ends in the switch below: VT_BYREF|VT_R8 is read as VT_R8.
        VARIANT plain;
        VariantInit(&plain);
        if (FAILED(VariantCopyInd(&plain, const_cast<VARIANT*>(&in)))) {
          throw ConversionError("a value of type " + VariantTypeName(vt) + " cannot be read");
        }
        Value v = FromVariant(plain, to_object, storage);
        VariantClear(&plain);
        return v;
      }
    }
  }
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
      return Value();
    case VT_I2:
      return Value::Short(in.iVal);
    case VT_I4:
      return Value::Long(in.lVal);
    case VT_INT:
      return Value::Long(in.intVal);
    case VT_UI1:
      return Value::Short(in.bVal);
    case VT_I1:
      return Value::Short(in.cVal);
    case VT_UI2:
      return Value::Long(in.uiVal);
    case VT_UI4:
    case VT_UINT:
      // A long is signed: 2147483647 stays a long, while 2147483648 becomes a double.
      return in.ulVal <= 0x7FFFFFFF ? Value::Long(static_cast<int32_t>(in.ulVal))
                                    : Value::Double(in.ulVal);
    case VT_I8:
      return Value::Double(static_cast<double>(in.llVal));
    case VT_R4:
      return Value::Double(in.fltVal);
    case VT_R8:
      return Value::Double(in.dblVal);
    case VT_CY:
      // Currency is an integer of ten-thousandths: 12345 is 1.2345.
      return Value::Double(static_cast<double>(in.cyVal.int64) / 10000.0);
    case VT_DATE:
      return Value::Date(in.date);
    case VT_BSTR:
      return Value::String(FromBstr(in.bstrVal));
    case VT_BOOL:
      return Value::Bool(in.boolVal != VARIANT_FALSE);
    case VT_ERROR: {
      // Only codes under the base are shortened; another one, such as 0x80020004 for an omitted
      // argument, is kept whole and is negative as an int32_t.
      uint32_t scode = static_cast<uint32_t>(in.scode);
      return Value::Error(static_cast<int32_t>(
          (scode & 0xFFFF0000) == kCellErrorBase ? scode - kCellErrorBase : scode));
    }
    case VT_DISPATCH:
      return in.pdispVal ? Value::Object(to_object(in.pdispVal)) : Value::Object(nullptr);
    case VT_UNKNOWN: {
      if (!in.punkVal) return Value::Object(nullptr);
      IDispatch* dispatch = nullptr;
      if (FAILED(in.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
        throw ConversionError("an object without a dispatch interface");
      }
      // to_object takes a reference of its own, so the one from QueryInterface is given back.
      Value v = Value::Object(to_object(dispatch));
      dispatch->Release();
      return v;
    }
    default:
      throw ConversionError("a value of type " + VariantTypeName(vt) + " has no automation kind");
  }
}

// Writes the flags first, then the base type: 0x4003 gives "VT_BYREF|VT_I4". A type not in the
// table keeps its number, as in "VT 14".
std::string VariantTypeName(VARTYPE type) {
  static const struct {
    VARTYPE vt;
    const char* name;
  } kNames[] = {
      {VT_EMPTY, "VT_EMPTY"},     {VT_NULL, "VT_NULL"},
      {VT_I2, "VT_I2"},           {VT_I4, "VT_I4"},
      {VT_R4, "VT_R4"},           {VT_R8, "VT_R8"},
      {VT_CY, "VT_CY"},           {VT_DATE, "VT_DATE"},
      {VT_BSTR, "VT_BSTR"},       {VT_DISPATCH, "VT_DISPATCH"},
      {VT_ERROR, "VT_ERROR"},     {VT_BOOL, "VT_BOOL"},
      {VT_VARIANT, "VT_VARIANT"}, {VT_UNKNOWN, "VT_UNKNOWN"},
      {VT_I1, "VT_I1"},           {VT_UI1, "VT_UI1"},
      {VT_UI2, "VT_UI2"},         {VT_UI4, "VT_UI4"},
      {VT_I8, "VT_I8"},           {VT_UI8, "VT_UI8"},
      {VT_INT, "VT_INT"},         {VT_UINT, "VT_UINT"},
      {VT_RECORD, "VT_RECORD"},
  };
  std::string name;
  if (type & VT_BYREF) name += "VT_BYREF|";
  if (type & VT_ARRAY) name += "VT_ARRAY|";
  VARTYPE base = type & VT_TYPEMASK;
  for (const auto& n : kNames) {
    if (n.vt == base) return name + n.name;
  }
  return name + "VT " + std::to_string(base);
}

}  // namespace automation::com
