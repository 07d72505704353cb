#pragma once

// The pages library's entry points, bound by name by VORN (see
// recognition/penapi/PropPages.h).

#define VORN_PAGES_API extern "C" __attribute__((visibility("default")))

// −1 when no current user or no known style can be read, or when the pages'
// resources are missing; 0 for the Print style, else 2.
VORN_PAGES_API int VornPagesCount(const char* engine);
// Fills the "Recognition" and "Handwriting" records; 2, or −1 as above and
// for the Print style or a record too small for the page description.
VORN_PAGES_API int VornPagesFill(const char* engine, void* records, const void* module);
