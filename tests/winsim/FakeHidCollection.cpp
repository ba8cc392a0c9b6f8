/*
 * Builds scripted HID collections. value() makes one value capability with only the report id,
 * count and bit size set. vxp() fills a collection whose input and output each carry one such
 * capability of 8-bit fields.
 */
#include "tests/winsim/FakeHidCollection.hpp"

namespace ffbtest::windows {

HIDP_VALUE_CAPS FakeHidCollection::value(std::uint8_t report_id, std::uint16_t count,
                                         std::uint16_t bits) {
    HIDP_VALUE_CAPS caps{};
    caps.ReportID = report_id;
    caps.ReportCount = count;
    caps.BitSize = bits;
    return caps;
}

FakeHidCollection FakeHidCollection::vxp(std::wstring path, std::uint16_t vendor_id,
                                         std::uint16_t product_id, std::uint16_t usage,
                                         std::uint8_t report_id, std::uint16_t payload,
                                         std::uint16_t usage_page) {
    FakeHidCollection c;
    c.path = std::move(path);
    c.vendor_id = vendor_id;
    c.product_id = product_id;
    c.usage = usage;
    c.usage_page = usage_page;
    // Report lengths count the report id byte before the payload: the default payload of 19 gives
    // 20, the same as the struct's default lengths.
    c.input_length = static_cast<std::uint16_t>(payload + 1);
    c.output_length = static_cast<std::uint16_t>(payload + 1);
    c.input_values = {value(report_id, payload, 8)};
    c.output_values = {value(report_id, payload, 8)};
    return c;
}

} // namespace ffbtest::windows
