/*
 * Registers and deletes the panel's log-on task through the Task Scheduler's COM service. Each
 * call builds a RootTaskFolder on the stack. It starts COM, connects to the local scheduler and
 * opens the root folder, and it releases all of these in reverse order when the call returns. A
 * null folder means one of those steps failed.
 */
#include "installer/LogonTask.h"

#include "installer/InstallerNames.h"
#include "installer/LogonTaskDefinition.h"

#include <windows.h>
#include <oleauto.h>
#include <taskschd.h>

namespace rk50inst {

namespace {

// {0F87369F-A4E5-4CFC-BD3E-73E6154572DD}
const CLSID kTaskSchedulerClass = {0x0f87369f, 0xa4e5, 0x4cfc, {0xbd, 0x3e, 0x73, 0xe6, 0x15, 0x45, 0x72, 0xdd}};
// {2FABA4C7-4DA9-4013-9697-20CC3FD40F85}
const IID kTaskServiceInterface = {0x2faba4c7, 0x4da9, 0x4013, {0x96, 0x97, 0x20, 0xcc, 0x3f, 0xd4, 0x0f, 0x85}};

// Room for the task XML with its terminator; BuildLogonTaskXml fails when the definition with the
// escaped path does not fit.
constexpr std::size_t kTaskXmlChars = 4096;

// COM for one call, and the scheduler's root folder on this machine.
class RootTaskFolder {
public:
    RootTaskFolder()
    {
        const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        comStarted_ = SUCCEEDED(initialized);
        // RPC_E_CHANGED_MODE means COM is already running on this thread in another model. The
        // service can still be used, but comStarted_ stays false so the destructor does not
        // uninitialize COM it did not start.
        if (!comStarted_ && initialized != RPC_E_CHANGED_MODE)
            return;
        if (FAILED(CoCreateInstance(kTaskSchedulerClass, nullptr, CLSCTX_INPROC_SERVER, kTaskServiceInterface,
                                    reinterpret_cast<void**>(&service_))))
            return;
        VARIANT none;
        VariantInit(&none);
        // Empty variants connect to the local machine as the current user.
        if (FAILED(service_->Connect(none, none, none, none)))
            return;
        BSTR root = SysAllocString(L"\\");
        if (root)
            service_->GetFolder(root, &folder_);
        SysFreeString(root);
    }
    ~RootTaskFolder()
    {
        if (folder_)
            folder_->Release();
        if (service_)
            service_->Release();
        if (comStarted_)
            CoUninitialize();
    }
    RootTaskFolder(const RootTaskFolder&) = delete;
    RootTaskFolder& operator=(const RootTaskFolder&) = delete;

    ITaskFolder* get() const { return folder_; }

private:
    bool comStarted_ = false;
    ITaskService* service_ = nullptr;
    ITaskFolder* folder_ = nullptr;
};

}  // namespace

bool RegisterLogonTask(const wchar_t* panelPath)
{
    wchar_t xml[kTaskXmlChars];
    if (!BuildLogonTaskXml(panelPath, xml, kTaskXmlChars))
        return false;
    RootTaskFolder folder;
    if (!folder.get())
        return false;
    BSTR name = SysAllocString(kLogonTaskName);
    BSTR definition = SysAllocString(xml);
    VARIANT none;
    VariantInit(&none);
    IRegisteredTask* task = nullptr;
    // Stays E_OUTOFMEMORY when either string could not be allocated, so the call is skipped and
    // false is returned.
    HRESULT result = E_OUTOFMEMORY;
    if (name && definition)
        result = folder.get()->RegisterTask(name, definition, TASK_CREATE_OR_UPDATE, none, none, TASK_LOGON_GROUP,
                                            none, &task);
    if (task)
        task->Release();
    SysFreeString(definition);
    SysFreeString(name);
    return SUCCEEDED(result);
}

bool DeleteLogonTask()
{
    RootTaskFolder folder;
    if (!folder.get())
        return false;
    BSTR name = SysAllocString(kLogonTaskName);
    if (!name)
        return false;
    const HRESULT result = folder.get()->DeleteTask(name, 0);
    SysFreeString(name);
    return SUCCEEDED(result) || result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

}  // namespace rk50inst
