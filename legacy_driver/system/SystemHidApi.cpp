/*
 * Forwards each IHidApi call to a hid.dll function that the constructor looks up once. Each method
 * checks its pointer first. When the pointer is null, bool calls return false, NTSTATUS calls
 * return HIDP_STATUS_NOT_IMPLEMENTED, MaxUsageListLength returns 0 and FreePreparsedData does
 * nothing. Const report buffers pass through AsReport to match the parser signatures.
 */
#include "legacy_driver/system/SystemHidApi.hpp"

namespace {

// What a parser call answers when hid.dll or the function is missing.
constexpr NTSTATUS kUnavailable = HIDP_STATUS_NOT_IMPLEMENTED;

// The HidP_ parsers take non-const report pointers but only read them.
PCHAR AsReport(const BYTE* report) {
    return reinterpret_cast<PCHAR>(const_cast<BYTE*>(report));
}

} // namespace

// m_hid is built by its member initializer before this body runs. Each find leaves its slot null
// when the load failed or the export is absent.
SystemHidApi::SystemHidApi() {
    m_hid.find("HidD_GetAttributes", m_getAttributes);
    m_hid.find("HidD_GetPreparsedData", m_getPreparsedData);
    m_hid.find("HidD_FreePreparsedData", m_freePreparsedData);
    m_hid.find("HidD_SetFeature", m_setFeature);
    m_hid.find("HidP_GetCaps", m_getCaps);
    m_hid.find("HidP_MaxUsageListLength", m_maxUsageListLength);
    m_hid.find("HidP_GetUsageValue", m_getUsageValue);
    m_hid.find("HidP_GetUsagesEx", m_getUsagesEx);
    m_hid.find("HidP_GetSpecificValueCaps", m_getSpecificValueCaps);
}

bool SystemHidApi::GetAttributes(HANDLE device, HIDD_ATTRIBUTES& attributes) {
    // Size is filled in whether or not the function exists, so the caller's record always has it
    // set.
    attributes.Size = sizeof attributes;
    // The && short-circuits, so a null pointer returns false without a call, and any nonzero
    // BOOLEAN counts as success.
    return m_getAttributes != nullptr && m_getAttributes(device, &attributes) != FALSE;
}

// Only a true result means `data` holds preparsed data that the caller must later free.
bool SystemHidApi::GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA& data) {
    return m_getPreparsedData != nullptr && m_getPreparsedData(device, &data) != FALSE;
}

void SystemHidApi::FreePreparsedData(PHIDP_PREPARSED_DATA data) {
    // Without the function no preparsed data was ever handed out.
    if (m_freePreparsedData != nullptr)
        m_freePreparsedData(data);
}

NTSTATUS SystemHidApi::GetCaps(PHIDP_PREPARSED_DATA data, HIDP_CAPS& caps) {
    // For example, when hid.dll lacks HidP_GetCaps, `caps` is left untouched and the caller sees
    // HIDP_STATUS_NOT_IMPLEMENTED.
    return m_getCaps != nullptr ? m_getCaps(data, &caps) : kUnavailable;
}

ULONG SystemHidApi::MaxUsageListLength(HIDP_REPORT_TYPE type, USAGE usagePage,
                                       PHIDP_PREPARSED_DATA data) {
    // Zero tells a caller sizing a usage list that there is nothing to read.
    return m_maxUsageListLength != nullptr ? m_maxUsageListLength(type, usagePage, data) : 0;
}

NTSTATUS SystemHidApi::GetUsageValue(HIDP_REPORT_TYPE type, USAGE usagePage, USHORT linkCollection,
                                     USAGE usage, ULONG& value, PHIDP_PREPARSED_DATA data,
                                     const BYTE* report, ULONG length) {
    if (m_getUsageValue == nullptr)
        return kUnavailable;
    // `value` is written through its address only when the function exists.
    return m_getUsageValue(type, usagePage, linkCollection, usage, &value, data, AsReport(report),
                           length);
}

NTSTATUS SystemHidApi::GetUsagesEx(HIDP_REPORT_TYPE type, USHORT linkCollection,
                                   USAGE_AND_PAGE* list, ULONG& count, PHIDP_PREPARSED_DATA data,
                                   const BYTE* report, ULONG length) {
    if (m_getUsagesEx == nullptr)
        return kUnavailable;
    // `count` is in and out: the capacity of `list` going in, the number of usages stored coming
    // out.
    return m_getUsagesEx(type, linkCollection, list, &count, data, AsReport(report), length);
}

NTSTATUS SystemHidApi::GetSpecificValueCaps(HIDP_REPORT_TYPE type, USAGE usagePage,
                                            USHORT linkCollection, USAGE usage,
                                            HIDP_VALUE_CAPS* caps, USHORT& count,
                                            PHIDP_PREPARSED_DATA data) {
    if (m_getSpecificValueCaps == nullptr)
        return kUnavailable;
    // `count` is likewise the capacity of `caps` in and the number of entries filled out.
    return m_getSpecificValueCaps(type, usagePage, linkCollection, usage, caps, &count, data);
}

bool SystemHidApi::SetFeature(HANDLE device, BYTE* report, ULONG length) {
    return m_setFeature != nullptr && m_setFeature(device, report, length) != FALSE;
}
