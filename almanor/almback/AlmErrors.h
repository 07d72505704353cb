#pragma once

// The back end's own error numbers (almutil numbers above the interface
// library's).
namespace almback {

inline constexpr int kErrorFile = 50;        // the file cannot be opened or made
inline constexpr int kErrorLogin = 51;       // the login was refused
inline constexpr int kErrorHandle = 52;      // no such handle in this process
inline constexpr int kErrorForeign = 53;     // not a planner file, or a damaged one
inline constexpr int kErrorStore = 54;       // the store refused a step
inline constexpr int kErrorField = 55;       // no such field in the section
inline constexpr int kErrorNotEditing = 56;  // the record is not being edited
inline constexpr int kErrorSection = 57;     // no such section

}  // namespace almback
