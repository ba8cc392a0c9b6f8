/*
 * Implements IHidApi with answers that tests set through its public fields, and records what the
 * code under test asks of it. Input reports follow the byte layout described below: Report builds
 * one, GetUsageValue reads X and Y from it, and GetUsagesEx lists the pressed buttons and the
 * desktop usage. Preparsed data is a token made from the object's own address; GetPreparsedData
 * counts each handout and FreePreparsedData counts only frees of that token, so tests can compare
 * preparsedOut with preparsedFreed. Each feature report passed to SetFeature is copied into
 * featuresSet.
 */
#pragma once
// A stand-in for hid.dll. Its "reports" have a layout of its own:
//   byte 0 report id, bytes 1-2 X and 3-4 Y (little-endian),
//   bytes 5-8 a bit mask of the pressed buttons 1..32 (Button page),
//   byte 9 non-zero: button usage 33 pressed as well,
//   byte 10 non-zero: a Generic Desktop usage (0x3D) reported as pressed.
#include "legacy_driver/system/IHidApi.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

namespace ffbtest::legacy {

class FakeHidApi : public IHidApi {
public:
    // Device description.
    USHORT vendorId = 0x2E4B;
    USHORT productId = 0x1101;
    // Matches the 12 bytes that Report produces.
    USHORT inputReportLength = 12;
    USHORT outputReportLength = 8;
    // Returned as it is by MaxUsageListLength for any report type and page.
    ULONG usageListLength = 40;
    // False makes GetPreparsedData fail without counting a handout.
    bool preparsedAvailable = true;
    // The X and Y value capabilities the calibration scaling asks for.
    NTSTATUS valueCapsStatus = HIDP_STATUS_SUCCESS;
    // Index 0 describes X (usage 0x30), index 1 Y.
    USHORT bitSize[2] = {16, 16};
    LONG logicalMin[2] = {0, 0};
    LONG logicalMax[2] = {65535, 65535};

    // What the code under test asked for.
    std::vector<USAGE> valueUsagesAsked;
    // Report lengths from both GetUsageValue and GetUsagesEx, in call order.
    std::vector<ULONG> reportLengthsSeen;
    int preparsedOut = 0;
    int preparsedFreed = 0;
    std::vector<std::vector<BYTE>> featuresSet;

    bool GetAttributes(HANDLE, HIDD_ATTRIBUTES& attributes) override {
        attributes.Size = sizeof attributes;
        attributes.VendorID = vendorId;
        attributes.ProductID = productId;
        attributes.VersionNumber = 0x0100;
        return true;
    }
    bool GetPreparsedData(HANDLE, PHIDP_PREPARSED_DATA& data) override {
        if (!preparsedAvailable)
            return false;
        data = Token();
        ++preparsedOut;
        return true;
    }
    void FreePreparsedData(PHIDP_PREPARSED_DATA data) override {
        if (data == Token())
            ++preparsedFreed;
    }
    NTSTATUS GetCaps(PHIDP_PREPARSED_DATA, HIDP_CAPS& caps) override {
        std::memset(&caps, 0, sizeof caps);
        caps.UsagePage = 1;
        caps.Usage = 4;
        caps.InputReportByteLength = inputReportLength;
        caps.OutputReportByteLength = outputReportLength;
        return HIDP_STATUS_SUCCESS;
    }
    ULONG MaxUsageListLength(HIDP_REPORT_TYPE, USAGE, PHIDP_PREPARSED_DATA) override {
        return usageListLength;
    }
    NTSTATUS GetUsageValue(HIDP_REPORT_TYPE, USAGE page, USHORT, USAGE usage, ULONG& value,
                           PHIDP_PREPARSED_DATA, const BYTE* report, ULONG length) override {
        valueUsagesAsked.push_back(usage);
        reportLengthsSeen.push_back(length);
        // Only page 1 usages 0x30 and 0x31 are known, and the report needs at least 5 bytes to
        // hold both values at bytes 1 to 4.
        if (page != 1 || (usage != 0x30 && usage != 0x31) || length < 5)
            return HIDP_STATUS_USAGE_NOT_FOUND;
        const size_t at = usage == 0x30 ? 1 : 3;
        // Little-endian: bytes 0x34 then 0x12 give 0x1234.
        value = report[at] | (report[at + 1] << 8);
        return HIDP_STATUS_SUCCESS;
    }
    NTSTATUS GetUsagesEx(HIDP_REPORT_TYPE, USHORT, USAGE_AND_PAGE* list, ULONG& count,
                         PHIDP_PREPARSED_DATA, const BYTE* report, ULONG length) override {
        reportLengthsSeen.push_back(length);
        // Byte 10 is the last byte read, so shorter reports are refused.
        if (length < 11)
            return HIDP_STATUS_INVALID_REPORT_LENGTH;
        std::vector<USAGE_AND_PAGE> pressed;
        uint32_t mask = 0;
        // memcpy reads the mask without relying on the alignment of report + 5.
        std::memcpy(&mask, report + 5, 4);
        // Bit u - 1 set means button u is pressed on page 9; for example, mask 0x5 gives buttons 1
        // and 3.
        for (USAGE u = 1; u <= 32; ++u)
            if (mask & (1u << (u - 1)))
                pressed.push_back({u, 9});
        if (report[9] != 0)
            pressed.push_back({33, 9});
        if (report[10] != 0)
            pressed.push_back({0x3D, 1});
        // On entry count is the list's capacity; if it is too small, neither the list nor count is
        // changed.
        if (pressed.size() > count)
            return HIDP_STATUS_BUFFER_TOO_SMALL;
        std::copy(pressed.begin(), pressed.end(), list);
        count = static_cast<ULONG>(pressed.size());
        return HIDP_STATUS_SUCCESS;
    }
    NTSTATUS GetSpecificValueCaps(HIDP_REPORT_TYPE, USAGE, USHORT, USAGE usage,
                                  HIDP_VALUE_CAPS* caps, USHORT& count,
                                  PHIDP_PREPARSED_DATA) override {
        // Any other status is returned at once with nothing filled in, while
        // HIDP_STATUS_BUFFER_TOO_SMALL still fills one cap and sets count to 1 before it is
        // returned at the end.
        if (valueCapsStatus != HIDP_STATUS_SUCCESS &&
            valueCapsStatus != HIDP_STATUS_BUFFER_TOO_SMALL)
            return valueCapsStatus;
        // Any usage other than 0x30 is answered with the Y settings.
        const int axis = usage == 0x30 ? 0 : 1;
        std::memset(caps, 0, sizeof *caps);
        caps->UsagePage = 1;
        caps->BitSize = bitSize[axis];
        caps->LogicalMin = logicalMin[axis];
        caps->LogicalMax = logicalMax[axis];
        caps->NotRange.Usage = usage;
        count = 1;
        return valueCapsStatus;
    }

    // Always succeeds; each call appends a copy of the report bytes.
    bool SetFeature(HANDLE, BYTE* report, ULONG length) override {
        featuresSet.emplace_back(report, report + length);
        return true;
    }

    // Builds a report in the layout above.
    static std::vector<BYTE> Report(uint16_t x, uint16_t y, uint32_t buttons, bool button33 = false,
                                    bool desktopUsage = false) {
        // Byte 0, the report id, stays 0, and byte 11 is unused.
        std::vector<BYTE> r(12, 0);
        r[1] = static_cast<BYTE>(x);
        r[2] = static_cast<BYTE>(x >> 8);
        r[3] = static_cast<BYTE>(y);
        r[4] = static_cast<BYTE>(y >> 8);
        std::memcpy(&r[5], &buttons, 4);
        r[9] = button33 ? 1 : 0;
        r[10] = desktopUsage ? 1 : 0;
        return r;
    }

private:
    // The address serves only to identify the data and is never read through here.
    PHIDP_PREPARSED_DATA Token() { return reinterpret_cast<PHIDP_PREPARSED_DATA>(this); }
};

} // namespace ffbtest::legacy
