// "DevicePath" is a registry value anyone with rights may have written.
#include "installer/DevicePathEditing.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte gives the folder's length; its bytes follow, then the
    // value as UTF-16.
    if (size < 1)
        return 0;
    const std::size_t folderLength = std::min<std::size_t>(data[0], size - 1);
    std::vector<wchar_t> folder(data + 1, data + 1 + folderLength);
    folder.push_back(L'\0');
    std::vector<wchar_t> value;
    for (std::size_t i = 1 + folderLength; i + 1 < size; i += 2)
        value.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
    value.push_back(L'\0');

    wchar_t entry[rk50inst::kEntryCapacity];
    if (!rk50inst::MakeDriverSearchEntry(folder.data(), entry))
        return 0;
    const bool present = rk50inst::DevicePathHasEntry(value.data(), entry);
    std::vector<wchar_t> added(value.size() + rk50inst::kEntryCapacity + 1);
    if (!present) {
        if (!rk50inst::PrependDevicePathEntry(value.data(), entry, added.data(), added.size()))
            __builtin_trap();
        // Removing what was added gives the value back.
        if (!rk50inst::RemoveDevicePathEntry(added.data(), entry) || wcscmp(added.data(), value.data()) != 0)
            __builtin_trap();
    }
    const std::size_t before = wcslen(value.data());
    const bool removed = rk50inst::RemoveDevicePathEntry(value.data(), entry);
    if (removed != present || (removed && wcslen(value.data()) >= before))
        __builtin_trap();
    return 0;
}
