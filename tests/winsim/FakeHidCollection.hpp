// One scripted HID top-level collection of the simulated Windows system: what
// SetupAPI, the configuration manager and the HID library report for it.
#pragma once

#include "platform/DeviceInstall.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ffbtest::windows {

struct FakeHidCollection {
    std::wstring path; // as Windows spells it (any case)
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    std::uint16_t version = 0;
    std::uint16_t usage_page = 0xFF00;
    std::uint16_t usage = 2;
    std::uint16_t input_length = 20; // report id included
    std::uint16_t output_length = 20;
    std::uint16_t feature_length = 0;
    std::vector<HIDP_VALUE_CAPS> input_values;
    std::vector<HIDP_VALUE_CAPS> output_values;
    std::vector<HIDP_VALUE_CAPS> feature_values;
    std::vector<HIDP_BUTTON_CAPS> output_buttons;
    std::wstring product = L"Simulated Wheel";
    // The device node's parent: its enumerator and instance id. Collections
    // of one physical device share a parent node number.
    DEVINST parent_node = 0; // 0: a parent of its own
    std::wstring parent_enumerator = L"USB";
    std::wstring parent_instance_id = L"USB\\VID_2E4B&PID_1A01\\SIM";
    // Feature reports HidD_GetFeature answers, by report id.
    std::map<std::uint8_t, std::vector<std::uint8_t>> feature_reports;
    // The device side of HidD_SetFeature: the report HidD_GetFeature answers
    // next for that report id (default: the report set).
    std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>&)> on_set_feature;
    int get_feature_calls = 0;
    // SetupDiGetDeviceInterfaceDetailW reports this size instead of the true one (0: true).
    DWORD lie_about_detail_size = 0;
    bool present = true;

    // A VXP collection of the given usage: one input and one output value of
    // report id `report_id` with `payload` bytes each.
    static FakeHidCollection vxp(std::wstring path, std::uint16_t vendor_id,
                                 std::uint16_t product_id, std::uint16_t usage = 2,
                                 std::uint8_t report_id = 0x11, std::uint16_t payload = 19,
                                 std::uint16_t usage_page = 0xFF00);
    static HIDP_VALUE_CAPS value(std::uint8_t report_id, std::uint16_t count, std::uint16_t bits);
};

} // namespace ffbtest::windows
