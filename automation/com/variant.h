// Automation values as VARIANTs and back (Windows only).
//
// Value -> VARIANT: short VT_I2, long VT_I4, double VT_R8, date VT_DATE, string VT_BSTR,
// boolean VT_BOOL (-1/0), error VT_ERROR (0x800A0000 + code, as the application hands
// cell errors), empty VT_EMPTY, object VT_DISPATCH, array VT_ARRAY|VT_VARIANT (one
// dimension, lower bound 0), and the references by reference: VT_BYREF|VT_BSTR,
// VT_BYREF|VT_I2, VT_BYREF|VT_I4, each pointing at a copy of the variable's value taken
// when the call is made (the callee reads the variable as it is at call time).
#ifndef AUTOMATION_COM_VARIANT_H_
#define AUTOMATION_COM_VARIANT_H_

#include <oaidl.h>
#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "automation/value.h"

namespace automation::com {

// Owns what the VARIANTs of one call point at: the referenced values' copies.
class CallStorage {
 public:
  CallStorage() = default;
  CallStorage(const CallStorage&) = delete;
  CallStorage& operator=(const CallStorage&) = delete;
  ~CallStorage();

  BSTR* String(const std::string& value);
  int16_t* Short(int16_t value);
  int32_t* Long(int32_t value);
  // Strings and numbers a converted reference points at (the server side's copies).
  const std::string* KeepString(std::string value);
  const int16_t* KeepShort(int16_t value);
  const int32_t* KeepLong(int32_t value);

 private:
  std::deque<BSTR> bstrs_;
  std::deque<int16_t> shorts_;
  std::deque<int32_t> longs_;
  std::deque<std::string> strings_;
};

// How an object crosses: to an AddRef'ed IDispatch, and from one (which it AddRefs).
using ObjectToDispatch = std::function<IDispatch*(const ObjectPtr&)>;
using DispatchToObject = std::function<ObjectPtr(IDispatch*)>;

// Fills `out` (which must be VT_EMPTY or cleared) from `value`. Throws ConversionError
// for an object that cannot be passed.
void ToVariant(const Value& value, VARIANT* out, CallStorage& storage,
               const ObjectToDispatch& to_dispatch);

// The value a VARIANT holds. By-reference strings, shorts and longs become references to
// copies in `storage` when it is given, else plain values. Throws ConversionError for a
// kind that has no automation value.
Value FromVariant(const VARIANT& in, const DispatchToObject& to_object,
                  CallStorage* storage = nullptr);

// "VT_I4", "VT_BYREF|VT_BSTR", ... for messages.
std::string VariantTypeName(VARTYPE type);

std::wstring ToWide(const std::string& text);
std::string FromBstr(BSTR text);

}  // namespace automation::com

#endif  // AUTOMATION_COM_VARIANT_H_
