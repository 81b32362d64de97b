// The control panel's start at log-on (the machine's Run key) and its start
// or end now.
#pragma once

namespace rk50inst {

// Writes the Run value and starts the panel.
void RegisterLogonStart(const wchar_t* applicationFolder);
// Deletes the Run value and sends the running panel the exit command.
void RemoveLogonStart();

}  // namespace rk50inst
