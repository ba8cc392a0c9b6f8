#pragma once

#include "tests/winrtsim/FakeObject.hpp"
#include "tests/winrtsim/FakeVectorView.hpp"

#include <mutex>
#include <vector>

namespace ffbtest::winrt {

// A read-only list of interfaces whose size claims more entries than it
// holds, as a misbehaving stack might: GetAt beyond the real entries fails.
template <class T>
class FakeClaimedSizeView final : public FakeObject<platform::winrt::IVectorView<T>> {
public:
    using Element = fake_element_t<T>;

    FakeClaimedSizeView(std::vector<Element> elements, UINT32 claimed_size)
        : elements_(std::move(elements)), claimed_size_(claimed_size) {}

    HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, platform::winrt::abi_t<T>* item) override {
        this->note_call("GetAt");
        std::lock_guard lock(elements_guard_);
        ++reads_;
        if (index >= elements_.size()) {
            return platform::winrt::kBoundsError;
        }
        *item = detail::hand_out<T>(elements_[index]);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) override {
        *size = claimed_size_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IndexOf(platform::winrt::abi_t<T>, UINT32* index,
                                      boolean* found) override {
        *index = 0;
        *found = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMany(UINT32, UINT32, platform::winrt::abi_t<T>*,
                                      UINT32* actual) override {
        *actual = 0;
        return E_NOTIMPL;
    }

    // How many GetAt calls were made.
    int reads() const {
        std::lock_guard lock(elements_guard_);
        return reads_;
    }

protected:
    void on_final_release() override {
        std::lock_guard lock(elements_guard_);
        elements_.clear();
    }

private:
    mutable std::mutex elements_guard_; // guards elements_ and reads_
    std::vector<Element> elements_;
    const UINT32 claimed_size_;
    int reads_ = 0;
};

} // namespace ffbtest::winrt
