#pragma once

#include "Windows/winrt/WinRTHandlerGate.hpp"
#include "platform/WinRT.hpp"

#include <atomic>
#include <memory>
#include <utility>

namespace portix {

// A runtime event delegate that passes each event to a member function of
// Target through Target's gate, so that a call arriving after Target is gone
// reaches nothing. A plain delegate (no free-threaded marshaler): the
// library registers it from the multithreaded apartment and the runtime
// calls it on its own threads.
template <class Sender, class Args, class Target>
class WinRTEventDelegate final : public platform::winrt::ITypedEventHandler<Sender, Args> {
public:
    using Interface = platform::winrt::ITypedEventHandler<Sender, Args>;
    using SenderAbi = platform::winrt::abi_t<Sender>;
    using ArgsAbi = platform::winrt::abi_t<Args>;
    using Method = HRESULT (Target::*)(SenderAbi, ArgsAbi);

    static platform::winrt::ComPtr<Interface> make(std::shared_ptr<WinRTHandlerGate<Target>> gate,
                                                   Method method) {
        // Takes over the reference the delegate is made with.
        return platform::winrt::adopt<Interface>(new WinRTEventDelegate(std::move(gate), method));
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualGUID(iid, __uuidof(IUnknown)) ||
            IsEqualGUID(iid, platform::winrt::iid_of<Interface>())) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    HRESULT STDMETHODCALLTYPE Invoke(SenderAbi sender, ArgsAbi args) override {
        return gate_->enter([&](Target& target) { return (target.*method_)(sender, args); });
    }

private:
    WinRTEventDelegate(std::shared_ptr<WinRTHandlerGate<Target>> gate, Method method)
        : gate_(std::move(gate)), method_(method) {}
    ~WinRTEventDelegate() = default;

    std::atomic<ULONG> references_{1};
    const std::shared_ptr<WinRTHandlerGate<Target>> gate_;
    const Method method_;
};

} // namespace portix
