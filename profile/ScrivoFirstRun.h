#pragma once

#include "profile/ScrivoPrefs.h"

// What an installer would have written for the main program, for a data root
// that has never seen one: "Home" and the preference-page plug-in list under
// the application root, and the notebook and cache folders in the folders
// preferences below `prefsRoot`. Each value is written only where it is
// missing, all in one registry transaction, and never over a user's value;
// the two folders are then created. The program runs it at every start,
// before the folders preferences are read. False when the store refused the
// writes or a folder could not be made.
bool RunScrivoFirstRun(const char* prefsRoot = CScrivoPrefs::REG_APP_DEFAULT);
