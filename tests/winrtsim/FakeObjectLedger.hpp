#pragma once
// Keeps the books on fake runtime objects so a test can tell whether every
// reference it handed out was released exactly once.
//
// While a ledger is current, a fake whose last reference is released is not
// freed: it stays as a released object until the ledger ends, so that a
// Release, AddRef or call after the last reference is recorded as a fault
// instead of touching freed memory. Without a current ledger fakes are freed
// at their last release.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ffbtest::winrt {

class FakeObjectBase;

class FakeObjectLedger {
public:
    // Becomes the current ledger; one at a time.
    FakeObjectLedger();
    // Frees every released object; stops being current.
    ~FakeObjectLedger();
    FakeObjectLedger(const FakeObjectLedger&) = delete;
    FakeObjectLedger& operator=(const FakeObjectLedger&) = delete;

    static FakeObjectLedger* current();

    // Every misuse seen so far ("<type>: Release after the last reference").
    std::vector<std::string> faults() const;
    // The objects made under this ledger that still hold references, as
    // "<type> (<n> references)".
    std::vector<std::string> referenced() const;

    // ---- for FakeObjectBase ----
    void made(FakeObjectBase* object);
    void released(FakeObjectBase* object);
    void fault(std::string what);

private:
    // Guards the three lists.
    mutable std::mutex books_guard_;
    std::vector<FakeObjectBase*> live_;
    std::vector<std::unique_ptr<FakeObjectBase>> released_;
    std::vector<std::string> faults_;
};

} // namespace ffbtest::winrt
