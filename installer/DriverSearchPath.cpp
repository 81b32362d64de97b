/*
 * Adds or removes the application's driver folder entry in the DevicePath value under the
 * CurrentVersion key. Each direction builds the entry from the folder, opens the key, and reads
 * the whole value through DevicePathText. It then writes only when the text editing helpers report
 * a change. If the entry, the key or a text value cannot be had, nothing is written.
 */
#include "installer/DriverSearchPath.h"

#include "installer/DevicePathEditing.h"
#include "installer/InstallerNames.h"

#include <windows.h>

namespace rk50inst {

namespace {

// The value's text, read whole into a zeroed buffer; owns the buffer.
class DevicePathText {
public:
    ~DevicePathText()
    {
        if (text_)
            LocalFree(text_);
    }

    // Two queries are made. The first has no buffer and only learns the stored size. The second
    // fills a buffer one character larger.
    bool read(HKEY key)
    {
        DWORD size = 0;
        LSTATUS status = RegQueryValueExW(key, kDevicePathValue, nullptr, &type_, nullptr, &size);
        if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA)
            return false;
        // Room for the stored bytes and a terminator the value may lack.
        capacity_ = size / sizeof(wchar_t) + 1;
        // LPTR zero-fills the buffer, so a stored text without a terminator still ends. For
        // example, 10 stored bytes give a capacity of 6, and text_[5] stays zero.
        text_ = static_cast<wchar_t*>(LocalAlloc(LPTR, capacity_ * sizeof(wchar_t)));
        if (!text_)
            return false;
        DWORD read = size;
        if (RegQueryValueExW(key, kDevicePathValue, nullptr, &type_, reinterpret_cast<BYTE*>(text_), &read) !=
            ERROR_SUCCESS)
            return false;
        // Only a text value is a search path; anything else is left alone.
        return type_ == REG_SZ || type_ == REG_EXPAND_SZ;
    }

    wchar_t* text() { return text_; }
    DWORD capacity() const { return capacity_; }
    DWORD type() const { return type_; }

private:
    // Owned by this object and freed in the destructor. A failed read leaves it for the destructor
    // as well.
    wchar_t* text_ = nullptr;
    DWORD capacity_ = 0;
    DWORD type_ = REG_NONE;
};

bool writeValue(HKEY key, DWORD type, const wchar_t* text)
{
    // The byte count includes the terminator. For example, "ab" gives 3 × 2 = 6 bytes.
    const DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, kDevicePathValue, 0, type, reinterpret_cast<const BYTE*>(text), bytes) ==
           ERROR_SUCCESS;
}

}  // namespace

void AddDriverSearchPath(const wchar_t* applicationFolder)
{
    wchar_t entry[kEntryCapacity];
    if (!MakeDriverSearchEntry(applicationFolder, entry))
        return;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCurrentVersionKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    DevicePathText current;
    // Nothing is written when the entry is already present, so running the install again does not
    // add it twice.
    if (current.read(key) && !DevicePathHasEntry(current.text(), entry)) {
        // Room for the old text, a whole entry and one more character, which
        // PrependDevicePathEntry fills at the front.
        const DWORD capacity = current.capacity() + kEntryCapacity + 1;
        wchar_t* updated = static_cast<wchar_t*>(LocalAlloc(LPTR, capacity * sizeof(wchar_t)));
        if (updated && PrependDevicePathEntry(current.text(), entry, updated, capacity))
            writeValue(key, current.type(), updated);
        if (updated)
            LocalFree(updated);
    }
    RegCloseKey(key);
}

void RemoveDriverSearchPath(const wchar_t* applicationFolder)
{
    wchar_t entry[kEntryCapacity];
    if (!MakeDriverSearchEntry(applicationFolder, entry))
        return;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCurrentVersionKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    DevicePathText current;
    // The entry is removed from the read text in place, and the text is written back as
    // REG_EXPAND_SZ whatever type it was read with.
    if (current.read(key) && RemoveDevicePathEntry(current.text(), entry))
        writeValue(key, REG_EXPAND_SZ, current.text());
    RegCloseKey(key);
}

}  // namespace rk50inst
