#pragma once
// One runtime event of a fake: the registered handlers by token, raised on
// the caller's thread outside the source's lock, as the runtime raises its
// events on threads of its own.
#include "platform/WinRT.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace ffbtest::winrt {

template <class Handler>
class FakeEventSource {
public:
    HRESULT add(Handler* handler, EventRegistrationToken* token) {
        if (handler == nullptr || token == nullptr) {
            return E_POINTER;
        }
        std::lock_guard lock(handlers_guard_);
        token->value = ++last_token_;
        handlers_.emplace(token->value, platform::winrt::ComPtr<Handler>(handler));
        return S_OK;
    }
    // An unknown token is not an error, as with the runtime's events.
    HRESULT remove(EventRegistrationToken token) {
        platform::winrt::ComPtr<Handler> removed;
        std::lock_guard lock(handlers_guard_);
        const auto at = handlers_.find(token.value);
        if (at != handlers_.end()) {
            removed = std::move(at->second);
            handlers_.erase(at);
        }
        return S_OK;
    }
    std::size_t count() const {
        std::lock_guard lock(handlers_guard_);
        return handlers_.size();
    }
    // The handlers registered now, each with a reference of its own (what a
    // runtime holds while it delivers an event).
    std::vector<platform::winrt::ComPtr<Handler>> handlers() const {
        std::lock_guard lock(handlers_guard_);
        std::vector<platform::winrt::ComPtr<Handler>> copy;
        for (const auto& entry : handlers_) {
            copy.push_back(entry.second);
        }
        return copy;
    }
    template <class... Args>
    void raise(Args... args) const {
        for (const auto& handler : handlers()) {
            handler->Invoke(args...);
        }
    }
    // Drops every handler (the owner's final release).
    void clear() {
        std::map<std::int64_t, platform::winrt::ComPtr<Handler>> dropped;
        std::lock_guard lock(handlers_guard_);
        dropped.swap(handlers_);
    }

private:
    mutable std::mutex handlers_guard_; // guards handlers_ and last_token_
    std::map<std::int64_t, platform::winrt::ComPtr<Handler>> handlers_;
    std::int64_t last_token_ = 0;
};

} // namespace ffbtest::winrt
