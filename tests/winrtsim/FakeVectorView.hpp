/*
 * Supplies the read side of fake runtime lists. FakeListReading answers the list interface's
 * reading methods over one vector of elements guarded by one mutex, and FakeVectorView is its
 * read-only instantiation. The detail helpers decide, per element type, how a stored value is
 * handed out and how it is compared. That lets the same methods serve strings, interface pointers,
 * GUIDs and plain values.
 */
#pragma once
// A read-only runtime vector over values the test gives: interfaces,
// enums, GUIDs or strings. Strings are kept as text and handed out as new
// runtime strings (the receiver deletes them).
#include "Windows/winrt/WinRTFuture.hpp"
#include "Windows/winrt/WinRTString.hpp"
#include "tests/winrtsim/FakeObject.hpp"

#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace ffbtest::winrt {

// What a fake collection keeps for an element of type T.
template <class T>
using fake_element_t =
    std::conditional_t<std::is_same_v<T, HSTRING>, std::wstring, portix::winrt_result_t<T>>;

namespace detail {

// Each call gives the receiver something it owns: a new runtime string per call, or, for pointer
// types, a copy whose reference is detached to the caller while the list keeps its own.
template <class T>
platform::winrt::abi_t<T> hand_out(const fake_element_t<T>& element) {
    if constexpr (std::is_same_v<T, HSTRING>) {
        return portix::WinRTString(element).release();
    } else if constexpr (std::is_pointer_v<platform::winrt::abi_t<T>>) {
        auto copy = element;
        return copy.Detach();
    } else {
        return element;
    }
}

// Strings compare by text, interface pointers by identity, GUIDs with IsEqualGUID and other values
// with ==.
template <class T>
bool same_element(const fake_element_t<T>& element, platform::winrt::abi_t<T> value) {
    if constexpr (std::is_same_v<T, HSTRING>) {
        return element == portix::winrt_string_text(value);
    } else if constexpr (std::is_pointer_v<platform::winrt::abi_t<T>>) {
        return element.Get() == value;
    } else if constexpr (std::is_same_v<T, GUID>) {
        return IsEqualGUID(element, value) != 0;
    } else {
        return element == value;
    }
}

} // namespace detail

// The reading half of a fake runtime list: `Interface` is the runtime list
// interface (IVectorView<T> or IVector<T>) whose reading methods it answers.
template <class Interface, class T>
class FakeListReading : public FakeObject<Interface> {
public:
    using Element = fake_element_t<T>;

    explicit FakeListReading(std::vector<Element> elements) : elements_(std::move(elements)) {}

    // ---- script ----
    // Makes get_Size fail with `result`.
    void fail_size(HRESULT result) {
        std::lock_guard lock(elements_guard_);
        size_failure_ = result;
    }

    HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, platform::winrt::abi_t<T>* item) override {
        // The call is noted before the checks, so failed calls are counted too.
        this->note_call("GetAt");
        if (item == nullptr) {
            return E_POINTER;
        }
        std::lock_guard lock(elements_guard_);
        if (index >= elements_.size()) {
            return platform::winrt::kBoundsError;
        }
        *item = detail::hand_out<T>(elements_[index]);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) override {
        this->note_call("get_Size");
        if (size == nullptr) {
            return E_POINTER;
        }
        std::lock_guard lock(elements_guard_);
        // Only a failing (negative) HRESULT is returned; a success code set here leaves get_Size
        // answering normally.
        if (size_failure_ < 0) {
            return size_failure_;
        }
        *size = static_cast<UINT32>(elements_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IndexOf(platform::winrt::abi_t<T> value, UINT32* index,
                                      boolean* found) override {
        if (index == nullptr || found == nullptr) {
            return E_POINTER;
        }
        std::lock_guard lock(elements_guard_);
        *index = 0;
        *found = false;
        for (std::size_t at = 0; at < elements_.size(); ++at) {
            if (detail::same_element<T>(elements_[at], value)) {
                *index = static_cast<UINT32>(at);
                *found = true;
                break;
            }
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMany(UINT32 start, UINT32 capacity,
                                      platform::winrt::abi_t<T>* items, UINT32* actual) override {
        if (actual == nullptr) {
            return E_POINTER;
        }
        std::lock_guard lock(elements_guard_);
        // start may equal the size, which yields zero items. With 5 elements, start 3 and capacity
        // 10 hand out 2 items; start 6 is a bounds error.
        if (start > elements_.size()) {
            return platform::winrt::kBoundsError;
        }
        const auto count = std::min<std::size_t>(capacity, elements_.size() - start);
        // items may be null only when nothing would be written.
        if (count > 0 && items == nullptr) {
            return E_POINTER;
        }
        for (std::size_t at = 0; at < count; ++at) {
            items[at] = detail::hand_out<T>(elements_[start + at]);
        }
        *actual = static_cast<UINT32>(count);
        return S_OK;
    }

protected:
    // Clearing drops the elements' references when the list is finally released.
    void on_final_release() override {
        std::lock_guard lock(elements_guard_);
        elements_.clear();
    }

    // Guards the elements and the scripted failure.
    mutable std::mutex elements_guard_;
    std::vector<Element> elements_;
    // Read and written under elements_guard_, like elements_.
    HRESULT size_failure_ = S_OK;
};

template <class T>
class FakeVectorView final : public FakeListReading<platform::winrt::IVectorView<T>, T> {
public:
    using Element = fake_element_t<T>;

    explicit FakeVectorView(std::vector<Element> elements = {})
        : FakeListReading<platform::winrt::IVectorView<T>, T>(std::move(elements)) {}
};

} // namespace ffbtest::winrt
