#pragma once
#include "legacy_driver/system/IHidApi.hpp"
#include "platform/SystemLibrary.hpp"

// IHidApi over hid.dll. hid.dll is not a known DLL, so it is loaded from the
// system folder when this object is made (never from DllMain) and each
// function looked up once; a call whose function is unavailable fails as the
// function itself would on a device it cannot serve.
class SystemHidApi final : public IHidApi {
public:
    SystemHidApi();

    bool GetAttributes(HANDLE device, HIDD_ATTRIBUTES& attributes) override;
    bool GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA& data) override;
    void FreePreparsedData(PHIDP_PREPARSED_DATA data) override;
    NTSTATUS GetCaps(PHIDP_PREPARSED_DATA data, HIDP_CAPS& caps) override;
    ULONG MaxUsageListLength(HIDP_REPORT_TYPE type, USAGE usagePage,
                             PHIDP_PREPARSED_DATA data) override;
    NTSTATUS GetUsageValue(HIDP_REPORT_TYPE type, USAGE usagePage, USHORT linkCollection,
                           USAGE usage, ULONG& value, PHIDP_PREPARSED_DATA data, const BYTE* report,
                           ULONG length) override;
    NTSTATUS GetUsagesEx(HIDP_REPORT_TYPE type, USHORT linkCollection, USAGE_AND_PAGE* list,
                         ULONG& count, PHIDP_PREPARSED_DATA data, const BYTE* report,
                         ULONG length) override;
    NTSTATUS GetSpecificValueCaps(HIDP_REPORT_TYPE type, USAGE usagePage, USHORT linkCollection,
                                  USAGE usage, HIDP_VALUE_CAPS* caps, USHORT& count,
                                  PHIDP_PREPARSED_DATA data) override;
    bool SetFeature(HANDLE device, BYTE* report, ULONG length) override;

private:
    platform::SystemLibrary m_hid{L"hid.dll"};
    decltype(&HidD_GetAttributes) m_getAttributes = nullptr;
    decltype(&HidD_GetPreparsedData) m_getPreparsedData = nullptr;
    decltype(&HidD_FreePreparsedData) m_freePreparsedData = nullptr;
    decltype(&HidD_SetFeature) m_setFeature = nullptr;
    decltype(&HidP_GetCaps) m_getCaps = nullptr;
    decltype(&HidP_MaxUsageListLength) m_maxUsageListLength = nullptr;
    decltype(&HidP_GetUsageValue) m_getUsageValue = nullptr;
    decltype(&HidP_GetUsagesEx) m_getUsagesEx = nullptr;
    decltype(&HidP_GetSpecificValueCaps) m_getSpecificValueCaps = nullptr;
};
