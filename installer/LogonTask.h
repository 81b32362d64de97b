// The log-on task of the control panel (Task Scheduler 2.0, Windows Vista and
// later), made and removed beside the Run value.
#pragma once

namespace rk50inst {

// Makes (or replaces) the task that starts the panel at panelPath at log-on
// with the highest rights the user has; true when it was registered.
bool RegisterLogonTask(const wchar_t* panelPath);
// Deletes the task; a task that is not there counts as deleted.
bool DeleteLogonTask();

}  // namespace rk50inst
