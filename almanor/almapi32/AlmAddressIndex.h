#pragma once

#include "almanor/almback/AlmBackend.h"

struct AlmSectionEntry;

// The derived index fields of address and web-address records: the tab letter
// of each sorted list and the letter-prefixed texts a record is listed under.
// The record must be in edit; the routines write it and leave saving to the caller.
namespace almapi {

// The tab letter of `text` among the cutout letters `cutouts` (the first one is
// the catch-all tab); writes one letter and a NUL into `out`.
void cutoutLetter(almback::Handle file, const char* cutouts, const char* text, char out[2]);
// 1 when the full recomputation ran, else 1 only when the categories were rewritten.
int updateAddressIndexFields(const AlmSectionEntry& entry, almback::Handle record);
// 1 when done; 0 for a cutout record or one without a mark.
int updateWebAddressIndexFields(const AlmSectionEntry& entry, almback::Handle record);
// The tab letter of a web-address search key.
void searchKeyCutoutLetter(almback::Handle file, const char* cutouts, const char* key, char out[2]);

}  // namespace almapi
