/*
 * Reads and writes the placement's fields as integers in the preference store, each under its own
 * name in the given section.
 */
#include "scrivo/shell/CQVWindowPlacement.h"

#include <string>

#include "profile/ScrivoPrefs.h"

void CQVWindowPlacement::Load(std::string_view section) {
    // Copied because a string_view need not end in a null, which c_str() supplies.
    const std::string path(section);
    const CScrivoPrefsBase& store = CScrivoPrefs::GetPrefs();
    ForEachField([&](const char* name, std::int32_t& field) {
        field = std::int32_t(store.GetIntFromRegistry(path.c_str(), name, field));
    });
}

void CQVWindowPlacement::Save(std::string_view section) {
    const std::string path(section);
    const CScrivoPrefsBase& store = CScrivoPrefs::GetPrefs();
    ForEachField([&](const char* name, std::int32_t& field) {
        store.WriteIntToRegistry(path.c_str(), name, field);
    });
}
