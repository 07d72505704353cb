#pragma once

#include "scrivo/shell/CWindowPlacement.h"

// The main program's window placement, kept in its preference store: the
// section is a registry path below the store's root.
class CQVWindowPlacement : public CWindowPlacement {
public:
    void Load(std::string_view section) override;
    void Save(std::string_view section) override;
};
