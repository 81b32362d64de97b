// The wave API's behaviour as a client sees it: open, prepare, write or add,
// reset, unprepare, close, the header flags, the result codes and the order of
// callbacks. Built twice, against the converter simulator and against the
// system's winmm, so the simulator is held to what the platform does.
#include <windows.h>
#include <mmddk.h>
#include <mmreg.h>
#include <mmsystem.h>

#include "tests/wine/WaveTestHelpers.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using rk50test::deviceFormat;
using rk50test::mmResultName;

// What the callback function saw, in order; it calls no wave function.
struct Recorder {
    // Guards messages between the wave callback's thread and the test thread.
    std::mutex lock;
    std::vector<std::pair<UINT, DWORD_PTR>> messages;
    // Auto-reset event set once per message; waitFor uses it only to wake and count again.
    HANDLE arrived = CreateEventA(nullptr, FALSE, FALSE, nullptr);

    ~Recorder() { CloseHandle(arrived); }
    // instance is the Recorder pointer passed to open. param is the WAVEHDR pointer for done
    // messages, and it is recorded exactly as delivered.
    static void CALLBACK callback(HDRVR, UINT message, DWORD_PTR instance, DWORD_PTR param, DWORD_PTR)
    {
        auto* self = reinterpret_cast<Recorder*>(instance);
        {
            std::lock_guard<std::mutex> guard(self->lock);
            self->messages.emplace_back(message, param);
        }
        SetEvent(self->arrived);
    }
    // Returns a copy, so the caller reads it without holding the lock while callbacks keep
    // arriving.
    std::vector<std::pair<UINT, DWORD_PTR>> seen()
    {
        std::lock_guard<std::mutex> guard(lock);
        return messages;
    }
    // Waits until n messages arrived or the timeout passed.
    bool waitFor(size_t n, DWORD timeoutMs)
    {
        const DWORD start = GetTickCount();
        while (seen().size() < n) {
            const DWORD elapsed = GetTickCount() - start;
            if (elapsed >= timeoutMs)
                return false;
            WaitForSingleObject(arrived, timeoutMs - elapsed);
        }
        return true;
    }
};

// One direction of the API, so each sequence is written once.
struct Api {
    // Each member wraps one direction's call behind a common HANDLE signature, so a single test
    // body covers both waveOut and waveIn.
    const char* name;
    UINT openMessage, doneMessage, closeMessage;
    UINT (*count)();
    MMRESULT (*open)(HANDLE*, UINT, const WAVEFORMATEX*, DWORD_PTR, DWORD_PTR, DWORD);
    MMRESULT (*prepare)(HANDLE, WAVEHDR*, UINT);
    MMRESULT (*queue)(HANDLE, WAVEHDR*, UINT);
    MMRESULT (*start)(HANDLE);  // nothing to do for output
    MMRESULT (*reset)(HANDLE);
    MMRESULT (*unprepare)(HANDLE, WAVEHDR*, UINT);
    MMRESULT (*close)(HANDLE);
    // Takes a device id, discards the capabilities and returns only the result code.
    MMRESULT (*caps)(UINT_PTR);
    // The device id is passed cast to a handle, which the wave message functions accept in place
    // of an open handle.
    MMRESULT (*message)(UINT, UINT, DWORD_PTR, DWORD_PTR);
};

// Output's queue is waveOutWrite, and its start always succeeds because playing begins on write.
const Api kOut = {
    "waveOut", WOM_OPEN, WOM_DONE, WOM_CLOSE,
    [] { return waveOutGetNumDevs(); },
    [](HANDLE* h, UINT id, const WAVEFORMATEX* f, DWORD_PTR cb, DWORD_PTR inst, DWORD flags) {
        return waveOutOpen(reinterpret_cast<HWAVEOUT*>(h), id, f, cb, inst, flags);
    },
    [](HANDLE h, WAVEHDR* w, UINT s) { return waveOutPrepareHeader(static_cast<HWAVEOUT>(h), w, s); },
    [](HANDLE h, WAVEHDR* w, UINT s) { return waveOutWrite(static_cast<HWAVEOUT>(h), w, s); },
    [](HANDLE) { return static_cast<MMRESULT>(MMSYSERR_NOERROR); },
    [](HANDLE h) { return waveOutReset(static_cast<HWAVEOUT>(h)); },
    [](HANDLE h, WAVEHDR* w, UINT s) { return waveOutUnprepareHeader(static_cast<HWAVEOUT>(h), w, s); },
    [](HANDLE h) { return waveOutClose(static_cast<HWAVEOUT>(h)); },
    [](UINT_PTR id) {
        WAVEOUTCAPSA caps = {};
        return waveOutGetDevCapsA(id, &caps, sizeof caps);
    },
    [](UINT id, UINT msg, DWORD_PTR p1, DWORD_PTR p2) {
        return waveOutMessage(reinterpret_cast<HWAVEOUT>(static_cast<UINT_PTR>(id)), msg, p1, p2);
    },
};

// Input queues with waveInAddBuffer and only begins filling after waveInStart.
const Api kIn = {
    "waveIn", WIM_OPEN, WIM_DATA, WIM_CLOSE,
    [] { return waveInGetNumDevs(); },
    [](HANDLE* h, UINT id, const WAVEFORMATEX* f, DWORD_PTR cb, DWORD_PTR inst, DWORD flags) {
        return waveInOpen(reinterpret_cast<HWAVEIN*>(h), id, f, cb, inst, flags);
    },
    [](HANDLE h, WAVEHDR* w, UINT s) { return waveInPrepareHeader(static_cast<HWAVEIN>(h), w, s); },
    [](HANDLE h, WAVEHDR* w, UINT s) { return waveInAddBuffer(static_cast<HWAVEIN>(h), w, s); },
    [](HANDLE h) { return waveInStart(static_cast<HWAVEIN>(h)); },
    [](HANDLE h) { return waveInReset(static_cast<HWAVEIN>(h)); },
    [](HANDLE h, WAVEHDR* w, UINT s) { return waveInUnprepareHeader(static_cast<HWAVEIN>(h), w, s); },
    [](HANDLE h) { return waveInClose(static_cast<HWAVEIN>(h)); },
    [](UINT_PTR id) {
        WAVEINCAPSA caps = {};
        return waveInGetDevCapsA(id, &caps, sizeof caps);
    },
    [](UINT id, UINT msg, DWORD_PTR p1, DWORD_PTR p2) {
        return waveInMessage(reinterpret_cast<HWAVEIN>(static_cast<UINT_PTR>(id)), msg, p1, p2);
    },
};

// The two parameters of WaveConformance; every test runs once per direction.
const Api* const kApis[] = {&kOut, &kIn};

constexpr DWORD kRate = 48000;

// Device 0 is the converter (the simulator's) when its interface path says so.
bool deviceIsConverter(const Api& api)
{
    // Asks for the path size in bytes; less than one character means no path. The buffer has one
    // spare character, so it stays terminated: a size of 100 bytes gives 51 characters, and the
    // last one stays zero.
    ULONG size = 0;
    if (api.message(0, DRV_QUERYDEVICEINTERFACESIZE, reinterpret_cast<DWORD_PTR>(&size), 0) !=
            MMSYSERR_NOERROR ||
        size < sizeof(wchar_t))
        return false;
    std::vector<wchar_t> path(size / sizeof(wchar_t) + 1);
    return api.message(0, DRV_QUERYDEVICEINTERFACE, reinterpret_cast<DWORD_PTR>(path.data()), size) ==
               MMSYSERR_NOERROR &&
           std::wstring(path.data()).find(L"VID_3A5C&PID_0050") != std::wstring::npos;
}

// ntdll exports wine_get_version only under Wine.
bool runningOnWine()
{
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// Skips every test of a direction that has no device, since each test opens device 0.
class WaveConformance : public ::testing::TestWithParam<const Api*> {
protected:
    void SetUp() override
    {
        if (GetParam()->count() == 0)
            GTEST_SKIP() << GetParam()->name << ": no device (is ALSA's default PCM the null device?)";
    }
    const Api& api() { return *GetParam(); }
};

// Device 99 is taken to be past the last device. With WAVE_FORMAT_QUERY and no handle, open only
// judges the format.
TEST_P(WaveConformance, BadDeviceAndBadFormat)
{
    const WAVEFORMATEXTENSIBLE good = deviceFormat(kRate, 16);
    HANDLE handle = nullptr;
    EXPECT_EQ(mmResultName(api().open(&handle, 99, &good.Format, 0, 0, CALLBACK_NULL)), "MMSYSERR_BADDEVICEID");
    EXPECT_EQ(mmResultName(api().caps(99)), "MMSYSERR_BADDEVICEID");
    EXPECT_EQ(mmResultName(api().caps(0)), "MMSYSERR_NOERROR");
    EXPECT_EQ(mmResultName(api().open(nullptr, 0, &good.Format, 0, 0, WAVE_FORMAT_QUERY)), "MMSYSERR_NOERROR");

    // An unknown tag with cbSize 0 has to be refused both by a real open and by a query.
    WAVEFORMATEXTENSIBLE unknown = good;
    unknown.Format.wFormatTag = 0x7A7A;  // no codec knows it
    unknown.Format.cbSize = 0;
    EXPECT_EQ(mmResultName(api().open(&handle, 0, &unknown.Format, 0, 0, CALLBACK_NULL)), "WAVERR_BADFORMAT");
    EXPECT_EQ(mmResultName(api().open(nullptr, 0, &unknown.Format, 0, 0, WAVE_FORMAT_QUERY)), "WAVERR_BADFORMAT");
}

// The full header life of two buffers queued, taken back by reset, and closed.
TEST_P(WaveConformance, HeaderLifeThroughReset)
{
    Recorder recorder;
    const WAVEFORMATEXTENSIBLE format = deviceFormat(kRate, 16);
    HANDLE handle = nullptr;
    ASSERT_EQ(mmResultName(api().open(&handle, 0, &format.Format, reinterpret_cast<DWORD_PTR>(&Recorder::callback),
                                reinterpret_cast<DWORD_PTR>(&recorder), CALLBACK_FUNCTION)),
              "MMSYSERR_NOERROR");
    // Two seconds each, so both are still queued while the test looks.
    std::vector<char> data(2 * kRate * format.Format.nBlockAlign * 2);
    WAVEHDR headers[2] = {};
    for (int i = 0; i < 2; ++i) {
        headers[i].lpData = data.data() + i * data.size() / 2;
        headers[i].dwBufferLength = static_cast<DWORD>(data.size() / 2);
    }
    WAVEHDR& first = headers[0];
    // Queuing before prepare is refused, and a header size one byte short is refused too.
    EXPECT_EQ(mmResultName(api().queue(handle, &first, sizeof first)), "WAVERR_UNPREPARED");
    EXPECT_EQ(mmResultName(api().prepare(handle, &first, sizeof first - 1)), "MMSYSERR_INVALPARAM");
    for (WAVEHDR& header : headers) {
        ASSERT_EQ(mmResultName(api().prepare(handle, &header, sizeof header)), "MMSYSERR_NOERROR");
        // Prepare sets exactly WHDR_PREPARED, and preparing a second time still succeeds.
        EXPECT_EQ(header.dwFlags, static_cast<DWORD>(WHDR_PREPARED));
    }
    EXPECT_EQ(mmResultName(api().prepare(handle, &first, sizeof first)), "MMSYSERR_NOERROR") << "prepared twice";
    for (WAVEHDR& header : headers) {
        ASSERT_EQ(mmResultName(api().queue(handle, &header, sizeof header)), "MMSYSERR_NOERROR");
        EXPECT_EQ(header.dwFlags, static_cast<DWORD>(WHDR_PREPARED | WHDR_INQUEUE));
    }
    ASSERT_EQ(mmResultName(api().start(handle)), "MMSYSERR_NOERROR");
    // Writing a queued header again is refused by waveOut; waveIn documents no
    // result for it (Wine queues it twice), so it is not asked.
    if (&api() == &kOut) {
        EXPECT_EQ(mmResultName(api().queue(handle, &first, sizeof first)), "WAVERR_STILLPLAYING");
    }
    // A queued header cannot be unprepared.
    EXPECT_EQ(mmResultName(api().unprepare(handle, &first, sizeof first)), "WAVERR_STILLPLAYING");

    // Reset hands both buffers back with INQUEUE cleared and DONE set.
    ASSERT_EQ(mmResultName(api().reset(handle)), "MMSYSERR_NOERROR");
    for (WAVEHDR& header : headers)
        EXPECT_EQ(header.dwFlags, static_cast<DWORD>(WHDR_PREPARED | WHDR_DONE));
    // Three messages are the open and the two returned buffers; the close message arrives only
    // after close.
    ASSERT_TRUE(recorder.waitFor(3, 2000)) << "open and both buffers back";
    for (WAVEHDR& header : headers) {
        // Unprepare clears PREPARED and leaves DONE; doing it twice is not an error.
        ASSERT_EQ(mmResultName(api().unprepare(handle, &header, sizeof header)), "MMSYSERR_NOERROR");
        EXPECT_EQ(header.dwFlags, static_cast<DWORD>(WHDR_DONE));
    }
    EXPECT_EQ(mmResultName(api().unprepare(handle, &first, sizeof first)), "MMSYSERR_NOERROR") << "unprepared twice";
    ASSERT_EQ(mmResultName(api().close(handle)), "MMSYSERR_NOERROR");
    // After close the handle is stale, so reset answers MMSYSERR_INVALHANDLE.
    EXPECT_EQ(mmResultName(api().reset(handle)), "MMSYSERR_INVALHANDLE") << "after close";

    // The exact callback order: open, the buffers in queue order, then close.
    const std::vector<std::pair<UINT, DWORD_PTR>> expected = {
        {api().openMessage, 0},
        {api().doneMessage, reinterpret_cast<DWORD_PTR>(&headers[0])},
        {api().doneMessage, reinterpret_cast<DWORD_PTR>(&headers[1])},
        {api().closeMessage, 0},
    };
    EXPECT_EQ(recorder.seen(), expected);
}

// Queued buffers come back in order once their frames have passed.
TEST_P(WaveConformance, BuffersCompleteInOrderAtTheSampleClock)
{
    Recorder recorder;
    const WAVEFORMATEXTENSIBLE format = deviceFormat(kRate, 24);
    HANDLE handle = nullptr;
    ASSERT_EQ(mmResultName(api().open(&handle, 0, &format.Format, reinterpret_cast<DWORD_PTR>(&Recorder::callback),
                                reinterpret_cast<DWORD_PTR>(&recorder), CALLBACK_FUNCTION)),
              "MMSYSERR_NOERROR");
    // At 24 bits stereo a frame is 6 bytes, so each 4800-frame buffer is 28800 bytes.
    const DWORD frames = kRate / 10;  // 100 ms per buffer
    std::vector<char> data(3 * frames * format.Format.nBlockAlign, 0x11);
    WAVEHDR headers[3] = {};
    for (int i = 0; i < 3; ++i) {
        headers[i].lpData = data.data() + i * frames * format.Format.nBlockAlign;
        headers[i].dwBufferLength = frames * format.Format.nBlockAlign;
        ASSERT_EQ(mmResultName(api().prepare(handle, &headers[i], sizeof headers[i])), "MMSYSERR_NOERROR");
        ASSERT_EQ(mmResultName(api().queue(handle, &headers[i], sizeof headers[i])), "MMSYSERR_NOERROR");
    }
    const DWORD started = GetTickCount();
    ASSERT_EQ(mmResultName(api().start(handle)), "MMSYSERR_NOERROR");
    // Four messages are the open and the three returned buffers.
    const bool allBack = recorder.waitFor(4, 3000);
    const DWORD elapsed = GetTickCount() - started;
    // Reset comes before the assertion, so the device is stopped even when the assertion ends the
    // test.
    api().reset(handle);
    ASSERT_TRUE(allBack) << "three buffers of 100 ms back within 3 s";
    // Wine's winmm over ALSA's null device hands buffers back faster than they
    // play, so the clock is held only where a real clock stands behind it.
    if (deviceIsConverter(api()) || !runningOnWine()) {
        // 250 ms leaves 50 ms of slack below the 300 ms the three buffers hold.
        EXPECT_GE(elapsed, 250u) << "300 ms of frames cannot come back sooner";
    }
    const auto seen = recorder.seen();
    for (int i = 0; i < 3; ++i) {
        // seen[0] is the open message, so buffer i's return is at index 1 + i.
        EXPECT_EQ(seen[1 + i].first, api().doneMessage);
        EXPECT_EQ(seen[1 + i].second, reinterpret_cast<DWORD_PTR>(&headers[i])) << "queue order";
        EXPECT_TRUE(headers[i].dwFlags & WHDR_DONE);
        EXPECT_FALSE(headers[i].dwFlags & WHDR_INQUEUE);
        if (&api() == &kIn) {
            // Input returns each buffer full: 28800 bytes recorded.
            EXPECT_EQ(headers[i].dwBytesRecorded, headers[i].dwBufferLength) << "a full buffer";
        }
        api().unprepare(handle, &headers[i], sizeof headers[i]);
    }
    EXPECT_EQ(mmResultName(api().close(handle)), "MMSYSERR_NOERROR");
}

TEST_P(WaveConformance, CloseWithBuffersQueuedIsRefused)
{
    // The expected answer is Windows' answer, so it is checked only on the converter or off Wine.
    if (!deviceIsConverter(api()) && runningOnWine())
        GTEST_SKIP() << "known Wine difference: Wine's winmm closes with buffers queued "
                        "(MMSYSERR_NOERROR) where Windows answers WAVERR_STILLPLAYING";
    const WAVEFORMATEXTENSIBLE format = deviceFormat(kRate, 16);
    HANDLE handle = nullptr;
    ASSERT_EQ(mmResultName(api().open(&handle, 0, &format.Format, 0, 0, CALLBACK_NULL)), "MMSYSERR_NOERROR");
    // One second at 16-bit stereo is 192000 bytes, far longer than the test runs.
    std::vector<char> data(kRate * format.Format.nBlockAlign);  // one second
    WAVEHDR header = {};
    header.lpData = data.data();
    header.dwBufferLength = static_cast<DWORD>(data.size());
    ASSERT_EQ(mmResultName(api().prepare(handle, &header, sizeof header)), "MMSYSERR_NOERROR");
    ASSERT_EQ(mmResultName(api().queue(handle, &header, sizeof header)), "MMSYSERR_NOERROR");
    ASSERT_EQ(mmResultName(api().start(handle)), "MMSYSERR_NOERROR");
    // Close is refused while a buffer is queued; reset then unprepare then close succeeds.
    EXPECT_EQ(mmResultName(api().close(handle)), "WAVERR_STILLPLAYING");
    EXPECT_EQ(header.dwFlags & WHDR_INQUEUE, static_cast<DWORD>(WHDR_INQUEUE)) << "still queued";
    ASSERT_EQ(mmResultName(api().reset(handle)), "MMSYSERR_NOERROR");
    EXPECT_EQ(mmResultName(api().unprepare(handle, &header, sizeof header)), "MMSYSERR_NOERROR");
    EXPECT_EQ(mmResultName(api().close(handle)), "MMSYSERR_NOERROR");
}

// What the converter's own driver adds: its interface path and its formats.
// Other devices (Wine's) are skipped.
TEST_P(WaveConformance, ConverterAnswersItsPathAndOnlyItsFormats)
{
    ULONG size = 0;
    if (api().message(0, DRV_QUERYDEVICEINTERFACESIZE, reinterpret_cast<DWORD_PTR>(&size), 0) !=
            MMSYSERR_NOERROR ||
        size == 0)
        GTEST_SKIP() << "device 0 has no interface path: not the converter";
    // Exactly size bytes with no spare character, so the check below shows whether the reported
    // size includes the terminator.
    std::vector<wchar_t> path(size / sizeof(wchar_t));
    ASSERT_EQ(mmResultName(api().message(0, DRV_QUERYDEVICEINTERFACE, reinterpret_cast<DWORD_PTR>(path.data()), size)),
              "MMSYSERR_NOERROR");
    EXPECT_EQ(path.back(), L'\0') << "the size counts the terminator";
    const std::wstring text(path.data());
    if (text.find(L"VID_3A5C&PID_0050") == std::wstring::npos)
        GTEST_SKIP() << "device 0 is not the converter";
    // size - 2 bytes is one wide character short, and the driver must refuse it.
    EXPECT_EQ(mmResultName(api().message(0, DRV_QUERYDEVICEINTERFACE, reinterpret_cast<DWORD_PTR>(path.data()),
                                   size - 2)),
              "MMSYSERR_INVALPARAM") << "a buffer one character short";

    struct Case {
        const char* what;
        DWORD rate;
        WORD container, valid, channels;
        DWORD mask;
        bool accepted;
    };
    // Mask 3 is the front-left and front-right mask deviceFormat sets. Mono with 4 and stereo with
    // 7 differ in channel count or mask.
    const Case cases[] = {
        {"16 in 16 at 8000", 8000, 16, 16, 2, 3, true},
        {"24 in 24 at 96000", 96000, 24, 24, 2, 3, true},
        {"16 in 24 at 44100", 44100, 24, 16, 2, 3, true},
        {"each of the other rates", 11025, 16, 16, 2, 3, true},
        {"rate 12000", 12000, 16, 16, 2, 3, false},
        {"rate 192000", 192000, 24, 24, 2, 3, false},
        {"32-bit container", 48000, 32, 24, 2, 3, false},
        {"24 valid in 16", 48000, 16, 24, 2, 3, false},
        {"mono", 48000, 16, 16, 1, 4, false},
        {"mask 7", 48000, 16, 16, 2, 7, false},
    };
    for (const Case& c : cases) {
        // The derived fields are recomputed after changing channels or container, so only the
        // field under test differs. Example: mono at 16 bits gives nBlockAlign 2 and 96000 bytes
        // per second.
        WAVEFORMATEXTENSIBLE format = deviceFormat(c.rate, c.container);
        format.Samples.wValidBitsPerSample = c.valid;
        format.Format.nChannels = c.channels;
        format.Format.nBlockAlign = static_cast<WORD>(c.channels * c.container / 8);
        format.Format.nAvgBytesPerSec = c.rate * format.Format.nBlockAlign;
        format.dwChannelMask = c.mask;
        EXPECT_EQ(mmResultName(api().open(nullptr, 0, &format.Format, 0, 0, WAVE_FORMAT_QUERY)),
                  c.accepted ? "MMSYSERR_NOERROR" : "WAVERR_BADFORMAT")
            << c.what;
    }
    // The remaining supported rates at 16 bits, each of which must be accepted.
    for (DWORD rate : {11025u, 16000u, 22050u, 32000u, 48000u, 88200u}) {
        const WAVEFORMATEXTENSIBLE format = deviceFormat(rate, 16);
        EXPECT_EQ(mmResultName(api().open(nullptr, 0, &format.Format, 0, 0, WAVE_FORMAT_QUERY)), "MMSYSERR_NOERROR")
            << rate;
    }
    // The same stereo 16-bit 48000 format with the plain PCM tag, to show only the extensible form
    // is accepted.
    WAVEFORMATEX plain = deviceFormat(kRate, 16).Format;
    plain.wFormatTag = WAVE_FORMAT_PCM;
    plain.cbSize = 0;
    EXPECT_EQ(mmResultName(api().open(nullptr, 0, &plain, 0, 0, WAVE_FORMAT_QUERY)), "WAVERR_BADFORMAT")
        << "only WAVE_FORMAT_EXTENSIBLE";
}

// Each test is named by its direction, for example
// Directions/WaveConformance.HeaderLifeThroughReset/waveOut.
INSTANTIATE_TEST_SUITE_P(Directions, WaveConformance, ::testing::ValuesIn(kApis),
                         [](const ::testing::TestParamInfo<const Api*>& info) {
                             return std::string(info.param->name);
                         });

}  // namespace
