#include "PanelLink.h"

#include "DriverSettings.h"

#include "../shared/RK50Constants.h"

#include <cstdio>

namespace rk50 {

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
    view->sampleRate = sampleRate;
    view->bitsPerSample = sampleBits;
    view->minBufferSize = kMinBufferFrames;
    view->maxBufferSize = kMaxBufferFrames;
    view->preferredBufferSize = preferredFrames;
    view->bufferGranularity = kBufferGranularity;
    notify(ASIOWM_DRVLOAD);
}

void PanelLink::publishUnloaded()
{
    if (!connected())
        return;
    block_.view->driverLoaded = 0;
    notify(ASIOWM_DRVUNLOAD);
}

void PanelLink::publishPortCounts(int inputPorts, int outputPorts)
{
    if (connected()) {
        block_.view->inputPortCount = inputPorts;
        block_.view->outputPortCount = outputPorts;
    }
    notify(ASIOWM_INIT);
}

void PanelLink::publishPortName(PortDirection direction, int port, const char* name)
{
    if (!connected() || port < 0 || port >= kStatusMaxPorts)
        return;
    AsioStatusBlock* view = block_.view;
    char* field = direction == PortDirection::Input ? view->inputPortNames[port] : view->outputPortNames[port];
    snprintf(field, kStatusPortNameBytes, "%s", name);
}

void PanelLink::publishBufferSizes(int preferredFrames)
{
    if (!connected())
        return;
    AsioStatusBlock* view = block_.view;
    view->minBufferSize = kMinBufferFrames;
    view->maxBufferSize = kMaxBufferFrames;
    view->preferredBufferSize = preferredFrames;
    view->bufferGranularity = kBufferGranularity;
    notify(ASIOWM_GETBUFSIZE);
}

void PanelLink::publishSampleRate(int sampleRate)
{
    if (connected())
        block_.view->sampleRate = sampleRate;
    notify(ASIOWM_SMPLRATECHANGE);
}

void PanelLink::publishSampleBits(int sampleBits)
{
    if (!connected())
        return;
    block_.view->bitsPerSample = sampleBits;
    notify(ASIOWM_GETCHANNELINFO);
}

void PanelLink::publishBuffersMade(int frames, int outputs, int inputs)
{
    if (connected()) {
        block_.view->bufferSize = frames;
        block_.view->activeOutputs = outputs;
        block_.view->activeInputs = inputs;
    }
    notify(ASIOWM_BUFCREATE);
}

void PanelLink::publishBuffersDisposed()
{
    if (connected()) {
        block_.view->bufferSize = 0;
        block_.view->activeOutputs = 0;
        block_.view->activeInputs = 0;
    }
    notify(ASIOWM_BUFDISPOSE);
}

void PanelLink::publishStreaming(bool streaming)
{
    if (connected())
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
    if (!connected() || block_.view->resetRequest == 0)
        return false;
    block_.view->resetRequest = 0;
    return true;
}

void PanelLink::notify(unsigned code)
{
    HWND panel = FindWindowA(nullptr, kPanelWindowTitle);
    if (!panel || panel == INVALID_HANDLE_VALUE)
        return;
    SendMessageA(panel, WM_COMMAND, static_cast<WPARAM>(code & 0xFFFF), 0);
}

}  // namespace rk50
