// PlaySoundA as the simulator flavour of the control panel meets it: a WAVE
// resource (the panel's chime) is checked and counted in the control block
// instead of played, so tests in any process can see how many chimes there
// were; every other sound goes to winmm's own PlaySoundA.
#define _WINMM_  // PlaySoundA is defined here

#include "SimControlBlock.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstring>

namespace {

using PlaySoundProc = BOOL(WINAPI*)(LPCSTR, HMODULE, DWORD);

// A RIFF WAVE image, as PlaySoundA would need it.
bool isWaveResource(LPCSTR name, HMODULE module)
{
    HRSRC found = FindResourceA(module, name, "WAVE");
    if (!found)
        return false;
    const DWORD size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    return bytes && size >= 12 && memcmp(bytes, "RIFF", 4) == 0 && memcmp(bytes + 8, "WAVE", 4) == 0;
}

}  // namespace

extern "C" BOOL WINAPI PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags)
{
    if (flags & SND_RESOURCE) {
        if (!sound || !isWaveResource(sound, module))
            return FALSE;
        InterlockedIncrement(&rk50sim::controlBlock().chimesPlayed);
        return TRUE;
    }
    HMODULE winmm = LoadLibraryA("winmm.dll");
    const auto real = winmm ? reinterpret_cast<PlaySoundProc>(
                                  reinterpret_cast<void*>(GetProcAddress(winmm, "PlaySoundA")))
                            : nullptr;
    return real ? real(sound, module, flags) : FALSE;
}
