/*
 * Translates result codes to names and messages and back, using one table for all three lookups.
 * Codes outside the table get a numeric name that hresultFromName can parse again, so a code
 * survives the round trip through text either way.
 */
#include "platform/com/HResult.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace zoq::platform::com {
namespace {

struct Known {
    HRESULT code;
    std::string_view name;
    std::string_view message;
};

// The order matters only for search time, as long as codes and names stay unique.
constexpr std::array kKnown{
    Known{S_OK, "S_OK", "The operation completed successfully."},
    Known{S_FALSE, "S_FALSE", "The operation completed without a change."},
    Known{E_NOTIMPL, "E_NOTIMPL", "Not implemented."},
    Known{E_NOINTERFACE, "E_NOINTERFACE", "No such interface supported."},
    Known{E_POINTER, "E_POINTER", "Invalid pointer."},
    Known{E_ABORT, "E_ABORT", "Operation aborted."},
    Known{E_FAIL, "E_FAIL", "Unspecified error."},
    Known{E_UNEXPECTED, "E_UNEXPECTED", "Catastrophic failure."},
    Known{E_ACCESSDENIED, "E_ACCESSDENIED", "General access denied error."},
    Known{E_OUTOFMEMORY, "E_OUTOFMEMORY", "Ran out of memory."},
    Known{E_INVALIDARG, "E_INVALIDARG", "One or more arguments are invalid."},
    Known{CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION", "Class does not support aggregation."},
    Known{REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG", "Class not registered."},
    Known{RPC_E_DISCONNECTED, "RPC_E_DISCONNECTED",
          "The object invoked has disconnected from its clients."},
    Known{TYPE_E_ELEMENTNOTFOUND, "TYPE_E_ELEMENTNOTFOUND", "Element not found."},
    Known{OLE_E_BLANK, "OLE_E_BLANK", "Uninitialized object."},
    Known{CO_E_APPNOTFOUND, "CO_E_APPNOTFOUND", "Application not found."},
    Known{E_NAME_IN_USE, "E_NAME_IN_USE", "An item of that name already exists."},
};

// Must stay the same as the prefix in hresultName's format string, or numeric names could no
// longer be read back.
constexpr std::string_view kNumericPrefix = "HRESULT_0x";

const Known* find(HRESULT hr) {
    for (const Known& k : kKnown) {
        if (k.code == hr) {
            return &k;
        }
    }
    return nullptr;
}

}  // namespace

std::string hresultName(HRESULT hr) {
    if (const Known* k = find(hr)) {
        return std::string(k->name);
    }
    // The numeric form takes 10 characters of prefix, 8 digits and the terminator, 19 in all.
    char text[32];
    std::snprintf(text, sizeof text, "HRESULT_0x%08X", static_cast<std::uint32_t>(hr));
    return text;
}

std::optional<HRESULT> hresultFromName(std::string_view name) {
    for (const Known& k : kKnown) {
        if (k.name == name) {
            return k.code;
        }
    }
    if (!name.starts_with(kNumericPrefix)) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(kNumericPrefix.size());
    std::uint32_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // The digits must be used up to the last one: "8007000G" stops early and is refused, as are an
    // empty text and a value over 32 bits. Fewer digits are accepted, so "HRESULT_0x2" gives 2.
    if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty()) {
        return std::nullopt;
    }
    // Values from 0x80000000 up turn negative here, which is what FAILED tests for.
    return static_cast<HRESULT>(value);
}

std::string hresultMessage(HRESULT hr) {
    if (const Known* k = find(hr)) {
        return std::string(k->message);
    }
    // An unlisted code reads, for example, "Error HRESULT_0x80070002."
    return "Error " + hresultName(hr) + ".";
}

}  // namespace zoq::platform::com
