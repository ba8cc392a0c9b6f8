/*
 * Keeps the ledger's books. Constructing a ledger makes it the process-wide current one. made()
 * and released() move fakes from the live list to the owned released list, and fault() collects
 * reports. All three lists share one mutex.
 */
#include "tests/winrtsim/FakeObjectLedger.hpp"

#include "tests/winrtsim/FakeObject.hpp"

#include <algorithm>
#include <atomic>

namespace ffbtest::winrt {

namespace {
// The ledger fakes report to: test support state, one ledger per test.
std::atomic<FakeObjectLedger*> current_ledger{nullptr};
} // namespace

FakeObjectLedger::FakeObjectLedger() {
    current_ledger.store(this);
}

FakeObjectLedger::~FakeObjectLedger() {
    FakeObjectLedger* self = this;
    // Clears current_ledger only if it still points to this ledger, so a ledger constructed later
    // stays current.
    current_ledger.compare_exchange_strong(self, nullptr);
    // Released objects are swapped out under the lock and destroyed at the end of the destructor,
    // after the lock is dropped.
    std::vector<std::unique_ptr<FakeObjectBase>> released;
    {
        std::lock_guard lock(books_guard_);
        released.swap(released_);
        for (FakeObjectBase* object : live_) {
            // Objects that are still referenced are not freed here; each deletes itself at its own
            // last release.
            object->forget_ledger();
        }
    }
}

FakeObjectLedger* FakeObjectLedger::current() {
    return current_ledger.load();
}

std::vector<std::string> FakeObjectLedger::faults() const {
    std::lock_guard lock(books_guard_);
    return faults_;
}

std::vector<std::string> FakeObjectLedger::referenced() const {
    std::lock_guard lock(books_guard_);
    std::vector<std::string> held;
    for (FakeObjectBase* object : live_) {
        held.push_back(object->fake_name() + " (" + std::to_string(object->references()) +
                       " references)");
    }
    return held;
}

void FakeObjectLedger::made(FakeObjectBase* object) {
    std::lock_guard lock(books_guard_);
    live_.push_back(object);
}

void FakeObjectLedger::released(FakeObjectBase* object) {
    std::lock_guard lock(books_guard_);
    // Erase-remove drops the pointer from live_, and the unique_ptr then owns the object until the
    // ledger ends.
    live_.erase(std::remove(live_.begin(), live_.end(), object), live_.end());
    released_.emplace_back(object);
}

void FakeObjectLedger::fault(std::string what) {
    std::lock_guard lock(books_guard_);
    faults_.push_back(std::move(what));
}

} // namespace ffbtest::winrt
