/*
 * Keeps this process's copy of the stream-health record in mine_ and copies the driver's byte
 * range of it into the shared block between beginHealthWrite and endHealthWrite. Every public call
 * takes lock_ through Locked, returns at once when writable() is false, changes mine_ and then
 * writes it. Host and stream-start publishes first adopt the block's record, so totals and serial
 * left by another process carry on. Nothing is written until open has succeeded.
 */
#include "HealthLink.h"

#include "DriverProcesses.h"

#include "../shared/StreamHealthAccess.h"

#include <cstdio>
#include <cstring>

namespace rk50 {

namespace {

// The record's part the driver writes: after the header, before the panel's word.
constexpr std::size_t kWrittenFrom = offsetof(StreamHealthBlock, hostProcessId);
constexpr std::size_t kWrittenTo = offsetof(StreamHealthBlock, panelResetCount);

// Clamps a signed value for an unsigned field: -5 gives 0, while 48000 stays 48000.
std::uint32_t count(LONG value)
{
    return value > 0 ? static_cast<std::uint32_t>(value) : 0;
}

// Holds the critical section for one scope. The private helpers take no lock and rely on the
// public caller holding it.
class Locked {
public:
    explicit Locked(CRITICAL_SECTION& lock) : lock_(lock) { EnterCriticalSection(&lock_); }
    ~Locked() { LeaveCriticalSection(&lock_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CRITICAL_SECTION& lock_;
};

}  // namespace

HealthLink::HealthLink()
{
    InitializeCriticalSection(&lock_);
}

HealthLink::~HealthLink()
{
    close();
    DeleteCriticalSection(&lock_);
}

bool HealthLink::open(const DriverProcesses* processes)
{
    Locked locked(lock_);
    processes_ = processes;
    if (!openStreamHealthMapping(block_))
        return false;
    if (!stampStreamHealth(block_.view, block_.viewBytes)) {
        closeStreamHealthMapping(block_);
        return false;
    }
    StreamHealthBlock found;
    // A readable record becomes this object's copy, so its serial and totals continue; otherwise
    // mine_ stays as it was.
    if (readStreamHealth(block_.view, block_.viewBytes, found) == HealthRead::Ok)
        mine_ = found;
    // Starting from the panel's current count means a reset pressed before this open is not taken
    // as a new one.
    resetsSeen_ = block_.view->panelResetCount;
    return true;
}

void HealthLink::close()
{
    Locked locked(lock_);
    closeStreamHealthMapping(block_);
}

bool HealthLink::writable() const
{
    // False with no mapping, or when a DriverProcesses was given and reports another process
    // streaming; a null processes_ never blocks writing.
    return block_.view && !(processes_ && processes_->streamsElsewhere());
}

void HealthLink::write()
{
    volatile StreamHealthBlock* view = block_.view;
    beginHealthWrite(view);
    const unsigned char* from = reinterpret_cast<const unsigned char*>(&mine_);
    volatile unsigned char* to = reinterpret_cast<volatile unsigned char*>(view);
    // Copies byte by byte through a volatile pointer so every store reaches the shared view. Bytes
    // outside the range, the header and panelResetCount, keep whatever the block holds.
    for (std::size_t i = kWrittenFrom; i < kWrittenTo; ++i)
        to[i] = from[i];
    endHealthWrite(view);
}

void HealthLink::adoptBlock()
{
    // Another process may have written since: its totals and serial stay.
    StreamHealthBlock found;
    if (readStreamHealth(block_.view, block_.viewBytes, found) == HealthRead::Ok)
        mine_ = found;
}

void HealthLink::setHost()
{
    mine_.hostProcessId = GetCurrentProcessId();
    mine_.hostBits = static_cast<std::uint32_t>(8 * sizeof(void*));
    char path[MAX_PATH] = "";
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // GetModuleFileNameA returns MAX_PATH when it truncates, so the terminator then goes on the
    // last byte; a failed call returns 0 and leaves an empty name.
    path[length < MAX_PATH ? length : MAX_PATH - 1] = '\0';
    const char* name = strrchr(path, '\\');
    // Keeps only the part after the last backslash; snprintf cuts a long name to the field's size.
    snprintf(mine_.hostProgram, sizeof mine_.hostProgram, "%s", name ? name + 1 : path);
}

void HealthLink::setLatencies(const HealthLatencies& latencies)
{
    mine_.sampleRate = count(latencies.sampleRate);
    mine_.bufferFrames = count(latencies.bufferFrames);
    mine_.inputLatencyFrames = count(latencies.inputFrames);
    mine_.outputLatencyFrames = count(latencies.outputFrames);
    mine_.safetyAuto = latencies.safetyAuto ? 1 : 0;
    mine_.fixedDepthMs = count(latencies.fixedDepthMs);
    mine_.depthInUseMs = count(latencies.depthMs);
}

void HealthLink::publishHost()
{
    Locked locked(lock_);
    if (!writable())
        return;
    adoptBlock();
    setHost();
    write();
}

void HealthLink::publishLatencies(const HealthLatencies& latencies)
{
    Locked locked(lock_);
    if (!writable())
        return;
    setLatencies(latencies);
    write();
}

void HealthLink::publishStreamStart(const HealthLatencies& latencies)
{
    Locked locked(lock_);
    if (!writable())
        return;
    adoptBlock();
    setHost();
    setLatencies(latencies);
    mine_.streaming = 1;
    ++mine_.streamSerial;
    mine_.depthRaises = 0;
    mine_.streamInputBlocksLost = mine_.streamOutputGlitches = mine_.longestWaitMicros = 0;
    mine_.scheduler = kSchedulerUnknown;
    // The engine's counts restart with the stream, so increments are measured from zero again.
    lastLost_ = lastGlitches_ = 0;
    resetsSeen_ = block_.view->panelResetCount;
    write();
}

void HealthLink::publishStreamStop()
{
    Locked locked(lock_);
    // A second stop, with streaming already cleared, writes nothing.
    if (!writable() || !mine_.streaming)
        return;
    mine_.streaming = 0;
    write();
}

void HealthLink::publishScheduler(bool multimedia)
{
    Locked locked(lock_);
    if (!writable())
        return;
    mine_.scheduler = multimedia ? kSchedulerMultimedia : kSchedulerThreadPriority;
    write();
}

void HealthLink::publishCounters(LONG inputBlocksLost, LONG outputGlitches)
{
    Locked locked(lock_);
    if (!writable())
        return;
    // Increments since the last call: a last count of 3 and a new count of 7 give 4. A count lower
    // than the last, such as 2 after 7, gives 0 and becomes the new base.
    const std::uint32_t lost = inputBlocksLost > lastLost_ ? count(inputBlocksLost - lastLost_) : 0;
    const std::uint32_t glitches = outputGlitches > lastGlitches_ ? count(outputGlitches - lastGlitches_) : 0;
    lastLost_ = inputBlocksLost;
    lastGlitches_ = outputGlitches;
    if (lost == 0 && glitches == 0)
        return;
    mine_.streamInputBlocksLost += lost;
    mine_.streamOutputGlitches += glitches;
    mine_.totalInputBlocksLost += lost;
    mine_.totalOutputGlitches += glitches;
    write();
}

void HealthLink::publishWait(unsigned micros)
{
    Locked locked(lock_);
    if (!writable() || micros <= mine_.longestWaitMicros)
        return;
    mine_.longestWaitMicros = micros;
    write();
}

void HealthLink::publishDepthRaised(int depthMs, unsigned raises, long outputFrames)
{
    Locked locked(lock_);
    if (!writable())
        return;
    mine_.depthInUseMs = count(depthMs);
    mine_.depthRaises = raises;
    mine_.outputLatencyFrames = count(outputFrames);
    write();
}

void HealthLink::takeCounterReset()
{
    Locked locked(lock_);
    if (!writable())
        return;
    // Any difference from resetsSeen_ counts as one reset, however far the word has moved.
    const std::uint32_t presses = block_.view->panelResetCount;
    if (presses == resetsSeen_)
        return;
    resetsSeen_ = presses;
    mine_.streamInputBlocksLost = mine_.streamOutputGlitches = mine_.longestWaitMicros = 0;
    write();
}

}  // namespace rk50
