#pragma once

// Component binding: a caller names a component in entry 0 of its table; the
// set-up information says which module serves it; the module's exports fill
// the table's slots by name, and calls are routed by slot number.

#include <cstdint>

#include "recognition/runtime/RecTypes.h"

// Finds the component named in table[0] among request->input's (a SetupInfo)
// components, loads its module, binds slots 1 .. entryCount - 1 and, when
// initSlot is not 0, calls that entry. *boundTable receives the table.
REC_API int32_t SvcInit(void* handle, RequestBlock* request, ComponentEntry** boundTable,
                        uint16_t initSlot, uint16_t entryCount, ComponentEntry* table);
// Calls one slot: its status, 1 when the slot is not bound, 87 for no table.
REC_API int32_t SvcRoute(void* handle, void* request, ComponentEntry* table, uint16_t slot);
// Calls the terminate slot (when not 0 and bound), then unloads the module. A
// failing terminate entry's status comes back and the module stays loaded.
REC_API int32_t SvcTerm(void* handle, void* request, ComponentEntry* table, uint16_t termSlot);
