#include "PanelLink.h"

#include "DriverSettings.h"

#include "../shared/RK50Constants.h"

#include <atomic>
#include <cstdio>

namespace rk50 {

namespace {

// The panel handles a command in a few milliseconds; a window with its title
// that takes longer is not waited for, since the host's call (often its
// start-up driver scan) would wait with it.
constexpr UINT kPanelAnswerMs = 300;
// A window that did not answer is left alone for this long, so that one
// host call that tells it several things waits only once.
constexpr DWORD kHungWindowRestMs = 2000;

std::atomic<HWND> hungWindow{nullptr};
std::atomic<DWORD> hungSince{0};

}  // namespace

bool PanelLink::open()
{
    if (!block_.view && !openStatusBlockMapping(block_))
        return false;
    return connected();
}

void PanelLink::close()
{
    closeStatusBlockMapping(block_);
}

bool PanelLink::ownsState() const
{
    return connected() && !(processes_ && processes_->streamsElsewhere());
}

void PanelLink::writeBufferSizes(int preferredFrames)
{
    AsioStatusBlock* view = block_.view;
    view->minBufferSize = kMinBufferFrames;
    view->maxBufferSize = kMaxBufferFrames;
    view->preferredBufferSize = preferredFrames;
    view->bufferGranularity = kBufferGranularity;
}

PanelSettings PanelLink::settings() const
{
    PanelSettings settings = {};
    if (!connected())
        return settings;
    const AsioStatusBlock* view = block_.view;
    settings.sampleRate = view->cfgSampleRate;
    settings.sampleBits = view->cfgBitsPerSample;
    settings.bufferFrames = view->cfgBufferSize;
    settings.useFixedSize = view->cfgUseFixedBufferSize;
    return settings;
}

void PanelLink::seedSettings(const PanelSettings& settings)
{
    if (!connected())
        return;
    AsioStatusBlock* view = block_.view;
    view->cfgSampleRate = settings.sampleRate;
    view->cfgBitsPerSample = settings.sampleBits;
    view->cfgBufferSize = settings.bufferFrames;
    view->cfgUseFixedBufferSize = settings.useFixedSize;
}

void PanelLink::publishLoaded(int sampleRate, int sampleBits, int preferredFrames)
{
    if (!connected())
        return;
    AsioStatusBlock* view = block_.view;
    view->driverLoaded = 1;
    if (!ownsState()) {
        notify(ASIOWM_DRVLOAD);
        return;
    }
    view->sampleRate = sampleRate;
    view->bitsPerSample = sampleBits;
    writeBufferSizes(preferredFrames);
    notify(ASIOWM_DRVLOAD);
}

void PanelLink::publishUnloaded(bool othersLoaded)
{
    if (!connected())
        return;
    block_.view->driverLoaded = othersLoaded ? 1 : 0;
    notify(ASIOWM_DRVUNLOAD);
}

void PanelLink::publishPortCounts(int inputPorts, int outputPorts)
{
    if (ownsState()) {
        block_.view->inputPortCount = inputPorts;
        block_.view->outputPortCount = outputPorts;
    }
    notify(ASIOWM_INIT);
}

void PanelLink::publishPortName(PortDirection direction, int port, const char* name)
{
    if (!ownsState() || port < 0 || port >= kStatusMaxPorts)
        return;
    AsioStatusBlock* view = block_.view;
    char* field = direction == PortDirection::Input ? view->inputPortNames[port] : view->outputPortNames[port];
    snprintf(field, kStatusPortNameBytes, "%s", name);
}

void PanelLink::publishBufferSizes(int preferredFrames)
{
    if (!connected())
        return;
    if (ownsState())
        writeBufferSizes(preferredFrames);
    notify(ASIOWM_GETBUFSIZE);
}

void PanelLink::publishSampleRate(int sampleRate)
{
    if (ownsState())
        block_.view->sampleRate = sampleRate;
    notify(ASIOWM_SMPLRATECHANGE);
}

void PanelLink::publishSampleBits(int sampleBits)
{
    if (!connected())
        return;
    if (ownsState())
        block_.view->bitsPerSample = sampleBits;
    notify(ASIOWM_GETCHANNELINFO);
}

void PanelLink::publishBuffersMade(int frames, int outputs, int inputs)
{
    if (ownsState()) {
        block_.view->bufferSize = frames;
        block_.view->activeOutputs = outputs;
        block_.view->activeInputs = inputs;
    }
    notify(ASIOWM_BUFCREATE);
}

void PanelLink::publishBuffersDisposed()
{
    if (ownsState()) {
        block_.view->bufferSize = 0;
        block_.view->activeOutputs = 0;
        block_.view->activeInputs = 0;
    }
    notify(ASIOWM_BUFDISPOSE);
}

void PanelLink::publishStreaming(bool streaming)
{
    // Also marks a start that fails, but never over another process's stream.
    if (ownsState())
        block_.view->streaming = streaming ? 1 : 0;
    notify(streaming ? ASIOWM_START : ASIOWM_STOP);
}

void PanelLink::publishCounters(LONG inputBlocksLost, LONG outputGlitches)
{
    if (!connected())
        return;
    block_.view->inputBlocksLost = inputBlocksLost;
    block_.view->outputGlitches = outputGlitches;
}

void PanelLink::requestPage()
{
    if (connected())
        block_.view->panelRequested = 1;
}

bool PanelLink::takeResetRequest()
{
    // Taken and cleared in one step: a request written in between is not lost.
    return connected() &&
           InterlockedExchange(reinterpret_cast<volatile LONG*>(&block_.view->resetRequest), 0) != 0;
}

void PanelLink::notify(unsigned code)
{
    HWND panel = FindWindowA(nullptr, kPanelWindowTitle);
    if (!panel || panel == INVALID_HANDLE_VALUE)
        return;
    if (panel == hungWindow.load() && GetTickCount() - hungSince.load() < kHungWindowRestMs)
        return;
    DWORD_PTR answer = 0;
    // As SendMessageA did, the host's thread still answers messages sent to
    // its own windows while it waits.
    if (SendMessageTimeoutA(panel, WM_COMMAND, static_cast<WPARAM>(code & 0xFFFF), 0,
                            SMTO_NORMAL | SMTO_ABORTIFHUNG, kPanelAnswerMs, &answer)) {
        hungWindow = nullptr;
        return;
    }
    hungSince = GetTickCount();
    hungWindow = panel;
}

}  // namespace rk50
