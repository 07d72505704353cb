#pragma once

#include <stdint.h>

// The planner's 8-byte date-time. Shared by the back end and the public
// interface header, so it is defined once under a guard.
#ifndef ALM_DATETIME_DEFINED
#define ALM_DATETIME_DEFINED
#pragma pack(push, 1)
typedef struct AlmDateTime {
    uint16_t wYear;  // four digits; 1 and 2 are the no-date values
    uint8_t bMonth;
    uint8_t bDay;
    uint8_t bHour;
    uint8_t bMinute;
    uint8_t bSecond;
    uint8_t gmtOffset;  // copied through, never interpreted
} AlmDateTime;
#pragma pack(pop)
#endif
