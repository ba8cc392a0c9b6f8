/*
 * Implements the HID access interface by forwarding each call to the matching HidD_ or HidP_
 * function. BOOLEAN results become bool, and NTSTATUS codes pass through unchanged. Reference
 * parameters become the pointers those functions expect, and const report buffers go through
 * AsReport.
 */
#include "legacy_driver/SystemHidApi.hpp"

// The HidP_ parsers take non-const report pointers but only read them.
static PCHAR AsReport(const BYTE* report) {
    return reinterpret_cast<PCHAR>(const_cast<BYTE*>(report));
}

bool SystemHidApi::GetAttributes(HANDLE device, HIDD_ATTRIBUTES& attributes) {
    // HidD_GetAttributes expects Size to hold the structure's size on entry, so it is set before
    // every call.
    attributes.Size = sizeof attributes;
    return HidD_GetAttributes(device, &attributes) != FALSE;
}

bool SystemHidApi::GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA& data) {
    // On success the caller owns the preparsed data and must hand it back through
    // FreePreparsedData.
    return HidD_GetPreparsedData(device, &data) != FALSE;
}

void SystemHidApi::FreePreparsedData(PHIDP_PREPARSED_DATA data) {
    HidD_FreePreparsedData(data);
}

NTSTATUS SystemHidApi::GetCaps(PHIDP_PREPARSED_DATA data, HIDP_CAPS& caps) {
    return HidP_GetCaps(data, &caps);
}

ULONG SystemHidApi::MaxUsageListLength(HIDP_REPORT_TYPE type, USAGE usagePage,
                                       PHIDP_PREPARSED_DATA data) {
    return HidP_MaxUsageListLength(type, usagePage, data);
}

NTSTATUS SystemHidApi::GetUsageValue(HIDP_REPORT_TYPE type, USAGE usagePage, USHORT linkCollection,
                                     USAGE usage, ULONG& value, PHIDP_PREPARSED_DATA data,
                                     const BYTE* report, ULONG length) {
    return HidP_GetUsageValue(type, usagePage, linkCollection, usage, &value, data,
                              AsReport(report), length);
}

NTSTATUS SystemHidApi::GetUsagesEx(HIDP_REPORT_TYPE type, USHORT linkCollection,
                                   USAGE_AND_PAGE* list, ULONG& count, PHIDP_PREPARSED_DATA data,
                                   const BYTE* report, ULONG length) {
    // count goes in as the capacity of list and comes back as the number of entries written.
    return HidP_GetUsagesEx(type, linkCollection, list, &count, data, AsReport(report), length);
}

NTSTATUS SystemHidApi::GetSpecificValueCaps(HIDP_REPORT_TYPE type, USAGE usagePage,
                                            USHORT linkCollection, USAGE usage,
                                            HIDP_VALUE_CAPS* caps, USHORT& count,
                                            PHIDP_PREPARSED_DATA data) {
    // count is likewise the capacity of caps on entry and the number of entries filled on return.
    return HidP_GetSpecificValueCaps(type, usagePage, linkCollection, usage, caps, &count, data);
}

bool SystemHidApi::SetFeature(HANDLE device, BYTE* report, ULONG length) {
    return HidD_SetFeature(device, report, length) != FALSE;
}
