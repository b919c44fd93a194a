// Shared value types of the platform layer: status codes, the platform error, 16-bit booleans,
// automation colours and the rounding rules every module uses for counts and pixel positions.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

using HRESULT = std::int32_t;
using DISPID = std::int32_t;
using LCID = std::uint32_t;
using VARIANT_BOOL = std::int16_t;   // True is -1, False is 0
using OLE_COLOR = std::uint32_t;     // 0x00BBGGRR; top bit set names a system colour

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr HRESULT hr(std::uint32_t v) { return static_cast<HRESULT>(v); }
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = hr(0x80004001);
constexpr HRESULT E_NOINTERFACE = hr(0x80004002);
constexpr HRESULT E_POINTER = hr(0x80004003);
constexpr HRESULT E_FAIL = hr(0x80004005);
constexpr HRESULT E_UNEXPECTED = hr(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = hr(0x8007000E);
constexpr HRESULT E_INVALIDARG = hr(0x80070057);
constexpr HRESULT E_ACCESSDENIED = hr(0x80070005);
constexpr HRESULT ERROR_FILE_NOT_FOUND_HR = hr(0x80070002);
constexpr HRESULT ERROR_MOD_NOT_FOUND_HR = hr(0x8007007E);
constexpr HRESULT ERROR_PROC_NOT_FOUND_HR = hr(0x8007007F);
constexpr HRESULT ERROR_RESOURCE_NOT_FOUND_HR = hr(0x80070716);  // bitmap resource missing
constexpr HRESULT CLASS_E_NOAGGREGATION = hr(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hr(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = hr(0x80040154);
constexpr HRESULT REGDB_E_READREGDB = hr(0x80040150);
constexpr HRESULT REGDB_E_WRITEREGDB = hr(0x80040151);
constexpr HRESULT CO_E_CLASSSTRING = hr(0x800401F3);   // ProgID not registered
constexpr HRESULT CO_E_DLLNOTFOUND = hr(0x800401F8);
constexpr HRESULT CO_E_ERRORINDLL = hr(0x800401F9);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hr(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = hr(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = hr(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = hr(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = hr(0x80020006);
constexpr HRESULT DISP_E_EXCEPTION = hr(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = hr(0x8002000A);
constexpr HRESULT DISP_E_BADPARAMCOUNT = hr(0x8002000E);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = hr(0x8002000F);
constexpr HRESULT SELFREG_E_CLASS = hr(0x80040201);
constexpr HRESULT CONNECT_E_NOCONNECTION = hr(0x80040200);
// Runtime errors of the forms runtime, as automation status codes (facility 0x0A).
constexpr HRESULT CTL_E_OVERFLOW = hr(0x800A0006);          // "Overflow"
constexpr HRESULT CTL_E_TYPEMISMATCH = hr(0x800A000D);      // "Type mismatch"
constexpr HRESULT CTL_E_OBJECTREQUIRED = hr(0x800A01A8);    // "Object required"
constexpr HRESULT CTL_E_INVALIDPROPERTYVALUE = hr(0x800A017C);
constexpr HRESULT CTL_E_INVALIDPROPERTYARRAYINDEX = hr(0x800A017D);  // "Invalid property array index"
constexpr HRESULT CTL_E_OBJECTDOESNTSUPPORT = hr(0x800A01B6);  // "Object doesn't support this property or method"
constexpr HRESULT CTL_E_INVALIDPICTURE = hr(0x800A01E1);

inline bool SUCCEEDED(HRESULT h) { return h >= 0; }
inline bool FAILED(HRESULT h) { return h < 0; }

// Every failing platform operation throws this. Nothing on the way up catches it, so the first
// failing step ends the operation and what was done stays done; the component boundary (Invoke)
// turns it back into a status code.
class Error : public std::runtime_error {
 public:
  Error(HRESULT code, const std::string& description)
      : std::runtime_error(description), code_(code) {}
  HRESULT code() const { return code_; }

 private:
  HRESULT code_;
};

// "Overflow" past a 16-bit range, as the runtime raises it for integer fields.
[[noreturn]] void ThrowOverflow(const char* what);

// Round to the nearest whole number, halves to even, checked into 16 or 32 bits.
std::int16_t RoundToInt16(double v, const char* what = "value");
std::int32_t RoundToInt32(double v, const char* what = "value");

inline VARIANT_BOOL ToVariantBool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

constexpr OLE_COLOR RGB(unsigned r, unsigned g, unsigned b) {
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

}  // namespace platform
