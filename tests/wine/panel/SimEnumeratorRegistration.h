// The simulator's audio endpoint enumerator registered under the platform's
// class, so that a program's own CoCreateInstance meets simulated endpoints.
#pragma once

#include <string>

namespace paneltest {

// Points CLSID_MMDeviceEnumerator's InprocServer32 at rk50sim.dll (by
// default the one beside this program) for the object's lifetime and
// restores what was there, unless told to keep it.
class SimEnumeratorRegistration {
public:
    explicit SimEnumeratorRegistration(const std::string& simulatorDll = std::string());
    ~SimEnumeratorRegistration();
    SimEnumeratorRegistration(const SimEnumeratorRegistration&) = delete;
    SimEnumeratorRegistration& operator=(const SimEnumeratorRegistration&) = delete;
    bool ok() const { return ok_; }
    // Leaves the registration in place when the object goes.
    void keep() { keep_ = true; }

private:
    bool ok_ = false;
    bool keep_ = false;
    bool hadServer_ = false;
    std::string server_;
    std::string threadingModel_;
};

}  // namespace paneltest
