/*
 * Adds the changing half of IVector on top of FakeListReading. It shares the base's element vector
 * and mutex, so every change takes elements_guard_ as the reads do. Strings arrive as runtime
 * handles and are stored as text. GetView copies the current elements into a separate read-only
 * view.
 */
#pragma once
// A runtime vector over values the test gives (for lists the runtime hands
// out as IVector, such as an advertisement's service UUIDs). Reading works
// as in FakeVectorView; the changing operations change the list.
#include "tests/winrtsim/FakeVectorView.hpp"

namespace ffbtest::winrt {

// The using declarations below bring the dependent base members into scope, because names from a
// template base are not found unqualified.
template <class T>
class FakeVector final : public FakeListReading<platform::winrt::IVector<T>, T> {
    using Reading = FakeListReading<platform::winrt::IVector<T>, T>;
    using Reading::elements_;
    using Reading::elements_guard_;

public:
    using Element = fake_element_t<T>;

    explicit FakeVector(std::vector<Element> elements = {}) : Reading(std::move(elements)) {}

    HRESULT STDMETHODCALLTYPE GetView(platform::winrt::IVectorView<T>** view) override {
        if (view == nullptr) {
            return E_POINTER;
        }
        // The view is a snapshot, so later changes to this vector do not reach it.
        std::lock_guard lock(elements_guard_);
        *view = make_fake<FakeVectorView<T>>(elements_).Detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetAt(UINT32 index, platform::winrt::abi_t<T> item) override {
        std::lock_guard lock(elements_guard_);
        if (index >= elements_.size()) {
            return platform::winrt::kBoundsError;
        }
        elements_[index] = element_of(item);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InsertAt(UINT32 index, platform::winrt::abi_t<T> item) override {
        std::lock_guard lock(elements_guard_);
        // Here the index may equal the size, which appends: with three elements, InsertAt(3)
        // appends and InsertAt(4) is a bounds error.
        if (index > elements_.size()) {
            return platform::winrt::kBoundsError;
        }
        elements_.insert(elements_.begin() + index, element_of(item));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveAt(UINT32 index) override {
        std::lock_guard lock(elements_guard_);
        if (index >= elements_.size()) {
            return platform::winrt::kBoundsError;
        }
        elements_.erase(elements_.begin() + index);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Append(platform::winrt::abi_t<T> item) override {
        std::lock_guard lock(elements_guard_);
        elements_.push_back(element_of(item));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveAtEnd() override {
        std::lock_guard lock(elements_guard_);
        if (elements_.empty()) {
            return platform::winrt::kBoundsError;
        }
        elements_.pop_back();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clear() override {
        std::lock_guard lock(elements_guard_);
        elements_.clear();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReplaceAll(UINT32 count, platform::winrt::abi_t<T>* items) override {
        // Checked before locking; a count of zero with null items simply clears the list.
        if (count > 0 && items == nullptr) {
            return E_POINTER;
        }
        std::lock_guard lock(elements_guard_);
        elements_.clear();
        for (UINT32 at = 0; at < count; ++at) {
            elements_.push_back(element_of(items[at]));
        }
        return S_OK;
    }

private:
    // Strings are copied out as text, so the vector never holds on to the caller's handle; other
    // types are converted by the Element constructor.
    static Element element_of(platform::winrt::abi_t<T> item) {
        if constexpr (std::is_same_v<T, HSTRING>) {
            return portix::winrt_string_text(item);
        } else {
            return Element(item);
        }
    }
};

} // namespace ffbtest::winrt
