// The control panel's start at log-on and its start or end now. The machine's
// Run key starts it on Windows XP; Windows Vista and later do not start a
// program that asks for administrator rights from there, so those get a
// log-on task as well.
#pragma once

#include "shared/OsInfo.h"

namespace rk50inst {

// Writes the Run value, makes the log-on task (Vista and later) and starts
// the panel; true when each of them succeeded.
bool RegisterLogonStart(const rk50::OsInfo& os, const wchar_t* applicationFolder);
// Deletes the Run value and the log-on task and sends the running panel the
// exit command; true when both were removed (or were not there).
bool RemoveLogonStart(const rk50::OsInfo& os);

}  // namespace rk50inst
