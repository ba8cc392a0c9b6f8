#pragma once
#include "legacy_driver/com/IKVJoyForceAPI.hpp"

#include <atomic>

// Serves IKVJoyForceAPI: each call passes the record to a wheel device made
// for that call only, so nothing set outlasts the call.
class CKVJoyForceAPI : public IKVJoyForceAPI {
public:
    CKVJoyForceAPI();
    virtual ~CKVJoyForceAPI();
    CKVJoyForceAPI(const CKVJoyForceAPI&) = delete;
    CKVJoyForceAPI& operator=(const CKVJoyForceAPI&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE SetForceParameter(DWORD code, CForceParameter* parameter) override;
    HRESULT STDMETHODCALLTYPE GetForceParameter(DWORD code, CForceParameter* parameter) override;

private:
    // The class is registered "Both": references may change on any thread.
    std::atomic<ULONG> m_references{1};
};
