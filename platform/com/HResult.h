#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Result codes of the automation objects, named and valued as the Windows ones,
// so that callers and peers compare the same numbers.
namespace zoq::platform::com {

using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
inline constexpr HRESULT RPC_E_DISCONNECTED = static_cast<HRESULT>(0x80010108);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = static_cast<HRESULT>(0x8002802B);
inline constexpr HRESULT OLE_E_BLANK = static_cast<HRESULT>(0x80040007);
inline constexpr HRESULT CO_E_APPNOTFOUND = static_cast<HRESULT>(0x800401F5);
// A collection already holds an item of that name.
inline constexpr HRESULT E_NAME_IN_USE = static_cast<HRESULT>(0x80041392);

constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

// A Win32 error number as a failure HRESULT (2 → 0x80070002); 0 and values
// that already are HRESULTs pass unchanged.
constexpr HRESULT HRESULT_FROM_WIN32(long error) {
    const auto bits = static_cast<std::uint32_t>(error);
    if (static_cast<HRESULT>(bits) <= 0) {
        return static_cast<HRESULT>(bits);
    }
    return static_cast<HRESULT>((bits & 0x0000FFFFu) | 0x80070000u);
}

// The constant's name ("E_FAIL"), or "HRESULT_0x80070002" for a code without one.
std::string hresultName(HRESULT hr);
// The inverse of hresultName; nullopt for a text that is neither form.
std::optional<HRESULT> hresultFromName(std::string_view name);
// A fixed English text for the code ("Unspecified error" …).
std::string hresultMessage(HRESULT hr);

}  // namespace zoq::platform::com
