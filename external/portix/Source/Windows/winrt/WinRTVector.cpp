/*
 * Implements the runtime's observable vector of strings. It stores its own copy of every HSTRING,
 * takes state_guard_ for each access, and hands callers fresh copies that they then own.
 * registrations_ holds both event handlers from add_VectorChanged and views from attach_view, and
 * both draw on one token counter. Each mutation releases the lock before raise notifies the
 * registrations. Views and iterators made by GetView and First are given a ComPtr to the vector.
 */
#include "Windows/winrt/WinRTVector.hpp"

#include "Windows/winrt/WinRTVectorChangedEventArgs.hpp"
#include "Windows/winrt/WinRTVectorIterator.hpp"
#include "Windows/winrt/WinRTVectorView.hpp"

#include <algorithm>
#include <string_view>

namespace portix {

namespace {

using platform::winrt::CollectionChange;
using platform::winrt::ComPtr;
using platform::winrt::kBoundsError;

// A null handle or a failed buffer lookup gives an empty view, so null and empty strings compare
// equal in IndexOf. The view is valid only while the handle lives.
std::wstring_view text_of(HSTRING text, const WinRTEntryPoints& entries) {
    std::uint32_t length = 0;
    const wchar_t* characters = text != nullptr ? entries.string_buffer(text, &length) : nullptr;
    return characters != nullptr ? std::wstring_view(characters, length) : std::wstring_view();
}

} // namespace

WinRTVector<HSTRING>::WinRTVector(const WinRTEntryPoints& entries) : entries_(entries) {}

WinRTVector<HSTRING>::~WinRTVector() {
    // Handlers were AddRef'd in add_VectorChanged and are released here. View registrations took
    // no reference, so nothing is released for them.
    for (HSTRING element : elements_) {
        entries_.delete_string(element);
    }
    for (auto& [token, registration] : registrations_) {
        if (registration.handler != nullptr) {
            registration.handler->Release();
        }
    }
}

HSTRING WinRTVector<HSTRING>::copy_of(HSTRING text) const {
    // The empty string is the null handle.
    const std::wstring_view characters = text_of(text, entries_);
    // Example: copying L"" or a null handle yields null, while L"abc" yields a new handle of
    // length 3.
    return characters.empty()
               ? nullptr
               : entries_.create_string(characters.data(),
                                        static_cast<std::uint32_t>(characters.size()));
}

HRESULT WinRTVector<HSTRING>::GetAt(UINT32 index, HSTRING* item) {
    if (item == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(state_guard_);
    if (index >= elements_.size()) {
        return kBoundsError;
    }
    *item = copy_of(elements_[index]);
    return S_OK;
}

HRESULT WinRTVector<HSTRING>::get_Size(UINT32* size) {
    if (size == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(state_guard_);
    *size = static_cast<UINT32>(elements_.size());
    return S_OK;
}

HRESULT WinRTVector<HSTRING>::GetView(platform::winrt::IVectorView<HSTRING>** view) {
    if (view == nullptr) {
        return E_POINTER;
    }
    // Handed to the view so that the view keeps the vector it reads from.
    ComPtr<WinRTVector<HSTRING>> self(this);
    *view = make_winrt_object<internal::WinRTVectorView<HSTRING>>(std::move(self)).Detach();
    return S_OK;
}

HRESULT WinRTVector<HSTRING>::IndexOf(HSTRING value, UINT32* index, boolean* found) {
    if (index == nullptr || found == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(state_guard_);
    const std::wstring_view wanted = text_of(value, entries_);
    *index = 0;
    *found = false;
    // The first match wins, so later duplicates are never reported. When nothing matches, index
    // stays 0 and found stays false.
    for (std::size_t at = 0; at < elements_.size(); ++at) {
        if (text_of(elements_[at], entries_) == wanted) {
            *index = static_cast<UINT32>(at);
            *found = true;
            break;
        }
    }
    return S_OK;
}

HRESULT WinRTVector<HSTRING>::SetAt(UINT32 index, HSTRING item) {
    {
        std::lock_guard lock(state_guard_);
        if (index >= elements_.size()) {
            return kBoundsError;
        }
        // exchange stores the new copy and returns the old handle, which is deleted.
        entries_.delete_string(std::exchange(elements_[index], copy_of(item)));
    }
    raise(CollectionChange::ItemChanged, index);
    return S_OK;
}

HRESULT WinRTVector<HSTRING>::InsertAt(UINT32 index, HSTRING item) {
    {
        std::lock_guard lock(state_guard_);
        // index == size is allowed and appends. Example: with 3 elements, InsertAt(3) adds a
        // fourth.
        if (index > elements_.size()) {
            return kBoundsError;
        }
        elements_.insert(elements_.begin() + index, copy_of(item));
    }
    raise(CollectionChange::ItemInserted, index);
    return S_OK;
}

HRESULT WinRTVector<HSTRING>::RemoveAt(UINT32 index) {
    {
        std::lock_guard lock(state_guard_);
        if (index >= elements_.size()) {
            return kBoundsError;
        }
        entries_.delete_string(elements_[index]);
        elements_.erase(elements_.begin() + index);
    }
    raise(CollectionChange::ItemRemoved, index);
    return S_OK;
}

HRESULT WinRTVector<HSTRING>::Append(HSTRING item) {
    UINT32 index;
    {
        std::lock_guard lock(state_guard_);
        elements_.push_back(copy_of(item));
        // The new element's position. Example: appending to 3 elements gives index 3.
        index = static_cast<UINT32>(elements_.size() - 1);
    }
    raise(CollectionChange::ItemInserted, index);
    return S_OK;
}

HRESULT WinRTVector<HSTRING>::RemoveAtEnd() {
    UINT32 size;
    {
        std::lock_guard lock(state_guard_);
        if (elements_.empty()) {
            return kBoundsError;
        }
        entries_.delete_string(elements_.back());
        elements_.pop_back();
        // The removed position equals the new size. Example: going from 4 elements to 3 reports
        // index 3.
        size = static_cast<UINT32>(elements_.size());
    }
    raise(CollectionChange::ItemRemoved, size);
    return S_OK;
}

HRESULT WinRTVector<HSTRING>::Clear() {
    {
        std::lock_guard lock(state_guard_);
        for (HSTRING element : elements_) {
            entries_.delete_string(element);
        }
        elements_.clear();
    }
    // Reset always reports index 0, the same as in ReplaceAll.
    raise(CollectionChange::Reset, 0);
    return S_OK;
}

HRESULT WinRTVector<HSTRING>::GetMany(UINT32 start, UINT32 capacity, HSTRING* items,
                                      UINT32* actual) {
    if (actual == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(state_guard_);
    if (start > elements_.size()) {
        return kBoundsError;
    }
    // start == size is allowed and gives count 0. Example: with 5 elements, start 2 and capacity
    // 10, count is min(10, 3) = 3.
    const UINT32 count = std::min<UINT32>(capacity, static_cast<UINT32>(elements_.size()) - start);
    // The caller's array is only as long as it says; without one nothing is
    // copied.
    if (count > 0 && items == nullptr) {
        return E_POINTER;
    }
    for (UINT32 at = 0; at < count; ++at) {
        // Each item is a new copy that the caller owns.
        items[at] = copy_of(elements_[start + at]);
    }
    *actual = count;
    return S_OK;
}

HRESULT WinRTVector<HSTRING>::ReplaceAll(UINT32 count, HSTRING* items) {
    // Checked before the lock, so a bad call leaves the old elements untouched.
    if (count > 0 && items == nullptr) {
        return E_POINTER;
    }
    {
        std::lock_guard lock(state_guard_);
        for (HSTRING element : elements_) {
            entries_.delete_string(element);
        }
        elements_.clear();
        for (UINT32 at = 0; at < count; ++at) {
            elements_.push_back(copy_of(items[at]));
        }
    }
    raise(CollectionChange::Reset, 0);
    return S_OK;
}

HRESULT WinRTVector<HSTRING>::add_VectorChanged(Handler* handler, EventRegistrationToken* token) {
    if (handler == nullptr) {
        return E_INVALIDARG;
    }
    if (token == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(state_guard_);
    // The vector keeps its own reference until remove_VectorChanged or destruction.
    handler->AddRef();
    // Tokens only increase and are never reused. Removing a token that is unknown or already
    // removed returns S_OK.
    token->value = next_token_++;
    registrations_[token->value].handler = handler;
    return S_OK;
}

HRESULT WinRTVector<HSTRING>::remove_VectorChanged(EventRegistrationToken token) {
    Handler* released = nullptr;
    {
        std::lock_guard lock(state_guard_);
        const auto found = registrations_.find(token.value);
        if (found == registrations_.end()) {
            return S_OK;
        }
        released = found->second.handler;
        registrations_.erase(found);
    }
    // Outside the lock: the handler's last release may run anything.
    if (released != nullptr) {
        released->Release();
    }
    return S_OK;
}

std::int64_t WinRTVector<HSTRING>::attach_view(internal::WinRTVectorView<HSTRING>* view) {
    std::lock_guard lock(state_guard_);
    const std::int64_t token = next_token_++;
    // Registered with a null handler, which is how raise tells a view from a handler.
    registrations_[token].view = view;
    return token;
}

HRESULT WinRTVector<HSTRING>::First(platform::winrt::IIterator<HSTRING>** first) {
    if (first == nullptr) {
        return E_POINTER;
    }
    ComPtr<WinRTVector<HSTRING>> self(this);
    auto view = make_winrt_object<internal::WinRTVectorView<HSTRING>>(std::move(self));
    *first = make_winrt_object<internal::WinRTVectorIterator<HSTRING>>(std::move(view)).Detach();
    return S_OK;
}

void WinRTVector<HSTRING>::raise(CollectionChange change, UINT32 index) {
    // Whoever is registered now is called, each kept alive for the call;
    // handlers added or removed meanwhile do not change that. A view that is
    // being destroyed is skipped.
    std::vector<Handler*> called;
    {
        std::lock_guard lock(state_guard_);
        for (auto& [token, registration] : registrations_) {
            if (registration.handler != nullptr) {
                registration.handler->AddRef();
                called.push_back(registration.handler);
            } else if (registration.view->try_add_reference()) {
                called.push_back(registration.view);
            }
        }
    }
    // No event-args object is made when nobody is listening.
    if (called.empty()) {
        return;
    }
    auto args = make_winrt_object<internal::WinRTVectorChangedEventArgs>(change, index);
    for (Handler* handler : called) {
        // Called outside the lock, so a handler may call back into the vector. One args object is
        // shared by all the calls.
        handler->Invoke(this, args.Get());
        handler->Release();
    }
}

} // namespace portix
