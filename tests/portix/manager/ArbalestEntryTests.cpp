/*
 * Checks which Arbalest layers the device manager puts around hardware of protocol family 2,
 * chosen by its configured device entries, and when adding an entry reconnects a present device. A
 * helper peels adapter layers off the wrapped device and names each one, so a case compares a
 * short string such as "packet transport". Each case makes a fresh manager and adds its entries.
 * It then wraps a fake device with product 0x1A01 and the case's family, connection type and
 * device index, and drops the manager, so entries never carry over between cases.
 */
#include "ManagerFixture.hpp"

#include "transports/AdapterDevice.hpp"
#include "transports/ArbalestPacketLayer.hpp"
#include "transports/ArbalestTransport.hpp"

namespace ffbtest::manager {
namespace {

using portix::ArbalestDeviceEntry;

// Reaches the device an adapter wraps.
struct WrappedOf : portix::AdapterDevice {
    // Pointer to AdapterDevice::wrapped, formed inside a class derived from AdapterDevice;
    // layers() calls it on each adapter it finds.
    static auto accessor() { return &WrappedOf::wrapped; }
};

// The layers over the hardware device, outermost first: "transport",
// "packet"; empty when the device is used as it is.
std::string layers(std::shared_ptr<portix::IHardwareDevice> device) {
    std::string text;
    // Loops until the device is no longer an adapter. ArbalestPacketLayer is tested before
    // ArbalestTransport, and any other adapter is named "adapter". A packet layer wrapping a
    // transport therefore gives "packet transport".
    while (auto adapter = std::dynamic_pointer_cast<portix::AdapterDevice>(device)) {
        if (!text.empty()) {
            text += " ";
        }
        if (std::dynamic_pointer_cast<portix::ArbalestPacketLayer>(adapter)) {
            text += "packet";
        } else if (std::dynamic_pointer_cast<portix::ArbalestTransport>(adapter)) {
            text += "transport";
        } else {
            text += "adapter";
        }
        device = ((*adapter).*WrappedOf::accessor())();
    }
    return text;
}

// Leaves the header empty and the option and alias at zero unless given. Packet size is always 64.
ArbalestDeviceEntry entry(int type, std::uint16_t product, std::uint32_t index = 0,
                          std::vector<portix::Byte> header = {}, std::uint8_t option = 0,
                          std::uint32_t alias = 0) {
    ArbalestDeviceEntry e;
    e.connection_type = type;
    e.product_id = product;
    e.device_index = index;
    e.header = std::move(header);
    e.transport_option = option;
    e.alias_product_id = alias;
    e.packet_size = 64;
    return e;
}

struct Wrapping {
    const char* what;
    std::vector<ArbalestDeviceEntry> entries;
    int family;
    int connection_type;
    int device_index;
    std::string expected;
};

class ArbalestEntries : public ManagerTest {};

TEST_F(ArbalestEntries, TheFirstMatchingEntryChoosesTheLayers) {
    // The device always has product 0x1A01. An alias takes the place of the entry's product when
    // matching, so 0x1A01 with alias 0x1A09 fails while 0x1A09 with alias 0x1A01 matches. A header
    // or a nonzero option adds the transport. A type 5 entry that matches by product or alias
    // always adds it. A type 5 entry with product 0 matches only a device of connection type 5.
    // Only the first matching entry counts.
    const std::vector<Wrapping> cases{
        {"first family is never wrapped", {entry(0, 0)}, 1, 0, 0, ""},
        {"no entry", {}, 2, 0, 0, ""},
        {"plain match: packets only", {entry(0, 0)}, 2, 0, 0, "packet"},
        {"a header adds the transport",
         {entry(0, 0, 0, {0x11, 0x22})},
         2,
         0,
         0,
         "packet transport"},
        {"an option adds the transport", {entry(0, 0, 0, {}, 1)}, 2, 0, 0, "packet transport"},
        {"other product", {entry(0, 0x1A02)}, 2, 0, 0, ""},
        {"same product", {entry(0, 0x1A01)}, 2, 0, 0, "packet"},
        {"alias replaces the product", {entry(0, 0x1A01, 0, {}, 0, 0x1A09)}, 2, 0, 0, ""},
        {"alias matches", {entry(0, 0x1A09, 0, {}, 0, 0x1A01)}, 2, 0, 0, "packet"},
        {"other connection type", {entry(3, 0)}, 2, 0, 0, ""},
        {"other device index", {entry(0, 0, 2)}, 2, 0, 1, ""},
        {"same device index", {entry(0, 0, 1)}, 2, 0, 1, "packet"},
        {"type 5 by product forces the transport", {entry(5, 0x1A01)}, 2, 0, 0, "packet transport"},
        {"type 5 by alias", {entry(5, 0x1A02, 0, {}, 0, 0x1A01)}, 2, 3, 0, "packet transport"},
        {"type 5 without a product on another type", {entry(5, 0)}, 2, 0, 0, ""},
        {"type 5 without a product on an accessory", {entry(5, 0)}, 2, 5, 0, "packet"},
        {"first match wins",
         {entry(0, 0x1A02, 0, {0x01}), entry(0, 0), entry(0, 0, 0, {0x02})},
         2,
         0,
         0,
         "packet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make_manager();
        for (const auto& e : c.entries) {
            get_in_time(manager_->add_arbalest_device(e));
        }
        // Every added entry is kept, including ones that match nothing.
        EXPECT_EQ(manager_->config_items().size(), c.entries.size());
        FakeHardwareDevice::Options o;
        o.product_id = 0x1A01;
        o.protocol_family = c.family;
        o.connection_type = c.connection_type;
        o.device_index = c.device_index;
        EXPECT_EQ(layers(manager_->wrap_arbalest_device(FakeHardwareDevice::create(o))),
                  c.expected);
        drop_manager();
    }
}

// Adding a type 5 entry for a product leaves the present wheel connected. A type 0 entry for the
// same product makes the wheel leave and be announced again. Both entries are stored.
TEST_F(ArbalestEntries, AnEntryReconnectsUnlessItMatchesByProductAlone) {
    system_bus_->set_devices({hardware("wheel")});
    start();
    get_in_time(manager_->add_arbalest_device(entry(5, 0x1A07)));
    EXPECT_TRUE(log_.events("-").empty());
    get_in_time(manager_->add_arbalest_device(entry(0, 0x1A07)));
    EXPECT_EQ(log_.events("-"), std::vector<std::string>{"-wheel"});
    EXPECT_EQ(log_.events("+"), (std::vector<std::string>{"+wheel", "+wheel"}));
    EXPECT_EQ(manager_->config_items().size(), 2u);
}

} // namespace
} // namespace ffbtest::manager
