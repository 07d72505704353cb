#pragma once

// The groupware class library, interface version 201: our stand-in, which
// keeps the user's calendar in a SQLite mail database. QRCalendar.h says what
// the stand-in chose where the interface leaves meanings open.
#include "calendar/quiren/QRCalendar.h"
#include "calendar/quiren/QRFormula.h"
#include "calendar/quiren/QRRichText.h"
#include "calendar/quiren/QRTypes.h"
