/*
 * Declares the IHidApi implementation backed by hid.dll; the class is final and has no data
 * members, so every call goes straight through to the system functions.
 */
#pragma once
#include "legacy_driver/IHidApi.hpp"

// IHidApi over hid.dll.
class SystemHidApi final : public IHidApi {
public:
    bool GetAttributes(HANDLE device, HIDD_ATTRIBUTES& attributes) override;
    // Preparsed data obtained here stays valid until it is passed to FreePreparsedData.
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
    // The report buffer is non-const here, unlike in the parsing calls, and as with
    // HidD_SetFeature its first byte is the report id.
    bool SetFeature(HANDLE device, BYTE* report, ULONG length) override;
};
