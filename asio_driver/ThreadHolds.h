// What is held on the driver object apart from the host's COM references: a
// hold for each call of its threads into the host in progress, one for each
// thread that a stop let go, and one for the host's last Release while that
// stops the threads.
//
// The host letting go and a thread's hold are decided on one atomic word. So
// no call into the host begins once the host has let the object go, and
// exactly one party destroys it: whoever gives back the last hold after that.
#pragma once

#include <atomic>

namespace rk50 {

class ThreadHolds {
public:
    typedef void (*Destroy)(void* object);
    ThreadHolds(Destroy destroy, void* object) : destroy_(destroy), object_(object) {}
    ThreadHolds(const ThreadHolds&) = delete;
    ThreadHolds& operator=(const ThreadHolds&) = delete;

    // A hold for one call into the host. False once the host has let go.
    bool takeForCall();
    // A hold for a thread let go by a stop, until it ends.
    void takeForThread();
    // The host's last reference is gone: no call begins from now on, and the
    // releaser holds the object until its give(). False when the host had
    // let go already (nothing is held then).
    bool hostLetGo();
    // Gives a hold back. True: the host still holds the object. False: it
    // does not, and the object must not be touched any more (destroyed here
    // when this was the last hold, else by the last holder).
    bool give();
    bool hostHasLetGo() const { return (state_.load() & kHostGone) != 0; }

private:
    static constexpr long kHostGone = 1;
    static constexpr long kOneHold = 2;

    // kHostGone, plus kOneHold for each hold.
    std::atomic<long> state_{0};
    Destroy destroy_;
    void* object_;
};

}  // namespace rk50
