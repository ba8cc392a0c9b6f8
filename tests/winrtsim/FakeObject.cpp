/*
 * Implements the reference counting and fault reporting shared by every fake. Each object
 * registers with the ledger that is current when it is built and starts with one reference. At its
 * last release it runs on_final_release, then either hands itself to the ledger or deletes itself.
 * After that, any AddRef, Release or noted call is recorded as a fault and changes nothing.
 */
#include "tests/winrtsim/FakeObject.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace ffbtest::winrt {

FakeObjectBase::FakeObjectBase() : ledger_(FakeObjectLedger::current()) {
    if (FakeObjectLedger* ledger = ledger_.load()) {
        ledger->made(this);
    }
}

void FakeObjectBase::record(const std::string& fault) const {
    if (FakeObjectLedger* ledger = ledger_.load()) {
        ledger->fault(fake_name() + ": " + fault);
    }
}

FakeObjectBase::~FakeObjectBase() = default;

std::string FakeObjectBase::fake_name() const {
    // typeid on *this yields the dynamic type, since the class is polymorphic.
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    // __cxa_demangle allocates with malloc, which is why std::free is the deleter; if demangling
    // fails, the mangled name is returned.
    return status == 0 && readable ? readable.get() : mangled;
}

void FakeObjectBase::forget_ledger() {
    ledger_ = nullptr;
}

void FakeObjectBase::refuse(const IID& iid) {
    std::lock_guard lock(refused_guard_);
    refused_.push_back(iid);
}

bool FakeObjectBase::refused(const IID& iid) const {
    std::lock_guard lock(refused_guard_);
    for (const IID& each : refused_) {
        if (IsEqualGUID(each, iid)) {
            return true;
        }
    }
    return false;
}

void FakeObjectBase::note_call(const char* method) const {
    if (final_released_.load()) {
        record(std::string(method) + " after the last reference");
    }
}

ULONG FakeObjectBase::add_reference() {
    if (final_released_.load()) {
        record("AddRef after the last reference");
        // A late AddRef returns 0 without counting, so the released object's count stays at zero.
        return 0;
    }
    return static_cast<ULONG>(++references_);
}

ULONG FakeObjectBase::release_reference() {
    if (final_released_.load()) {
        record("Release after the last reference");
        return 0;
    }
    const long left = --references_;
    if (left > 0) {
        return static_cast<ULONG>(left);
    }
    if (left < 0) {
        // Two releases raced for the last reference.
        record("Release after the last reference");
        return 0;
    }
    // The flag is set before on_final_release, so calls made from inside that hook count as late
    // use.
    final_released_.store(true);
    on_final_release();
    if (FakeObjectLedger* ledger = ledger_.load()) {
        ledger->released(this);
    } else {
        // With no ledger (none was current at construction, or it has been forgotten since), the
        // object frees itself.
        delete this;
    }
    return 0;
}

} // namespace ffbtest::winrt
