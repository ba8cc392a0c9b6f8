#pragma once

#include "vxp_driver/com/IVxpForceFeedbackAPI.hpp"

#include <atomic>

// The presence object: no state of its own; while it lives it keeps the
// module's lifetime count raised.
class cVxpForceFeedbackAPI : public IVxpForceFeedbackAPI {
public:
    cVxpForceFeedbackAPI();
    virtual ~cVxpForceFeedbackAPI();
    cVxpForceFeedbackAPI(const cVxpForceFeedbackAPI&) = delete;
    cVxpForceFeedbackAPI& operator=(const cVxpForceFeedbackAPI&) = delete;

    // The presence creator: a new object asked for riid.
    static HRESULT create(const IID& riid, void** ppv);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

private:
    // The class is registered "Both": references may change on any thread.
    std::atomic<ULONG> references_{1};
};
