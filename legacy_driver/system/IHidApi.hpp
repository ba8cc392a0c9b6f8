/*
 * Declares the HID calls as an abstract interface. SystemHidApi forwards each one to hid.dll, and
 * a test can supply its own. Report buffers and preparsed data belong to the caller.
 */
#pragma once
#include "platform/Hid.hpp"

// The HidD_/HidP_ calls the legacy driver makes on an open device, so that a
// test can stand in for hid.dll.
class IHidApi {
public:
    virtual ~IHidApi() = default;

    virtual bool GetAttributes(HANDLE device, HIDD_ATTRIBUTES& attributes) = 0;
    // After a true result, `data` must be handed to FreePreparsedData once it is no longer needed.
    virtual bool GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA& data) = 0;
    virtual void FreePreparsedData(PHIDP_PREPARSED_DATA data) = 0;
    virtual NTSTATUS GetCaps(PHIDP_PREPARSED_DATA data, HIDP_CAPS& caps) = 0;
    // Gives the list capacity that GetUsagesEx needs for this report type and page.
    virtual ULONG MaxUsageListLength(HIDP_REPORT_TYPE type, USAGE usagePage,
                                     PHIDP_PREPARSED_DATA data) = 0;
    virtual NTSTATUS GetUsageValue(HIDP_REPORT_TYPE type, USAGE usagePage, USHORT linkCollection,
                                   USAGE usage, ULONG& value, PHIDP_PREPARSED_DATA data,
                                   const BYTE* report, ULONG length) = 0;
    // `count` goes in as the capacity of `list` and comes back as the number of usages written.
    virtual NTSTATUS GetUsagesEx(HIDP_REPORT_TYPE type, USHORT linkCollection, USAGE_AND_PAGE* list,
                                 ULONG& count, PHIDP_PREPARSED_DATA data, const BYTE* report,
                                 ULONG length) = 0;
    virtual NTSTATUS GetSpecificValueCaps(HIDP_REPORT_TYPE type, USAGE usagePage,
                                          USHORT linkCollection, USAGE usage, HIDP_VALUE_CAPS* caps,
                                          USHORT& count, PHIDP_PREPARSED_DATA data) = 0;
    // `report` is writable because HidD_SetFeature takes a non-const buffer.
    virtual bool SetFeature(HANDLE device, BYTE* report, ULONG length) = 0;
};
