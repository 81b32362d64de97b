// Which processes of the user have the driver loaded, and which one streams.
// The port rings and the status block are named mappings shared by every
// process: a driver object in a program that only lists drivers must not
// clear the rings another process streams through, nor tell the panel that
// the driver is gone or stopped while that process still has it. So each
// driver object enters its process in a small shared table while it lives
// (the status block's driverLoaded is 1 while any live process is entered),
// and a start claims the stream for its process until its stop; a start in
// another process meanwhile is refused. An entry or a claim of a process that
// ended without leaving is taken as free.
#pragma once

#include <windows.h>

namespace rk50 {

constexpr char kDriverProcessesName[] = "Varnel_RK50_ASIO_Processes";
constexpr int kMaxDriverObjects = 64;

struct DriverProcessTable {
    LONG magic;
    LONG streamingProcess;  // the process id that streams, 0 when none
    LONG loaded[kMaxDriverObjects];  // one process id per live driver object, 0 for a free entry
};

class DriverProcesses {
public:
    DriverProcesses() = default;
    ~DriverProcesses();
    DriverProcesses(const DriverProcesses&) = delete;
    DriverProcesses& operator=(const DriverProcesses&) = delete;

    // Maps the table and enters this driver object; false when the table
    // cannot be had (the object then acts as if it were alone).
    bool enter();
    // Leaves the table: the entry goes, and so does a claim still held.
    void leave();
    // Some live process other than this one, or another object of this one,
    // has the driver loaded.
    bool othersLoaded() const;
    // Claims the stream for this process; false while another live process
    // holds it.
    bool claimStream();
    void releaseStream();
    bool holdsStream() const;
    // Another live process streams now.
    bool streamsElsewhere() const;

private:
    HANDLE mapping_ = nullptr;
    DriverProcessTable* table_ = nullptr;
    int entry_ = -1;
};

}  // namespace rk50
