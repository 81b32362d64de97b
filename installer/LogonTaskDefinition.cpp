/*
 * Writes the log-on task's XML definition into a caller's buffer: a fixed head, the panel path
 * escaped as XML text, and a fixed tail. Writer appends one character at a time and stops at
 * capacity. finish then either terminates the text or empties the buffer, so a definition is never
 * cut short.
 */
#include "installer/LogonTaskDefinition.h"

#include <cwchar>

namespace rk50inst {

namespace {

// Group principal "Users" (S-1-5-32-545): the task fires for whoever logs on.
const wchar_t kHead[] =
    L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
    L"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
    L"  <RegistrationInfo><Description>Starts the Varnel RK50 Audio Control Panel at log-on.</Description>"
    L"</RegistrationInfo>\r\n"
    L"  <Triggers><LogonTrigger><Enabled>true</Enabled></LogonTrigger></Triggers>\r\n"
    L"  <Principals><Principal id=\"Users\"><GroupId>S-1-5-32-545</GroupId>"
    L"<RunLevel>HighestAvailable</RunLevel></Principal></Principals>\r\n"
    L"  <Settings><MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>"
    L"<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>"
    L"<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>"
    L"<ExecutionTimeLimit>PT0S</ExecutionTimeLimit></Settings>\r\n"
    L"  <Actions Context=\"Users\"><Exec><Command>";
const wchar_t kTail[] = L"</Command></Exec></Actions>\r\n</Task>\r\n";

class Writer {
public:
    Writer(wchar_t* text, std::size_t capacity) : text_(text), capacity_(capacity) {}

    void put(const wchar_t* part)
    {
        for (; *part; ++part)
            putChar(*part);
    }

    // Text of the path as XML character data.
    void putEscaped(const wchar_t* part)
    {
        for (; *part; ++part) {
            switch (*part) {
            // Each of the five XML special characters becomes its entity, so a folder name with &
            // or < cannot break the document. The entity text goes through put and counts toward
            // capacity.
            case L'&': put(L"&amp;"); break;
            case L'<': put(L"&lt;"); break;
            case L'>': put(L"&gt;"); break;
            case L'"': put(L"&quot;"); break;
            case L'\'': put(L"&apos;"); break;
            default: putChar(*part); break;
            }
        }
    }

    bool finish()
    {
        if (!fits_ || length_ >= capacity_) {
            if (capacity_ > 0)
                text_[0] = L'\0';
            return false;
        }
        text_[length_] = L'\0';
        return true;
    }

private:
    void putChar(wchar_t c)
    {
        // One slot is always kept for the terminator: with capacity 10, at most 9 characters are
        // stored, and a tenth sets fits_ to false.
        if (length_ + 1 >= capacity_) {
            fits_ = false;
            return;
        }
        text_[length_++] = c;
    }

    wchar_t* text_;
    std::size_t capacity_;
    std::size_t length_ = 0;
    bool fits_ = true;
};

}  // namespace

bool BuildLogonTaskXml(const wchar_t* panelPath, wchar_t* xml, std::size_t capacity)
{
    // An empty path would give a task with no command, so it is refused and the buffer emptied.
    if (!panelPath[0]) {
        if (capacity > 0)
            xml[0] = L'\0';
        return false;
    }
    Writer writer(xml, capacity);
    writer.put(kHead);
    writer.putEscaped(panelPath);
    writer.put(kTail);
    return writer.finish();
}

}  // namespace rk50inst
