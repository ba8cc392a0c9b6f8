/*
 * Tests the option table and entry list of Configuration: unset options read false and any integer
 * cast to ConfigItem works as a key, a copy made from shared defaults takes their options but not
 * their entries and then changes apart from them, and entries keep the order in which they were
 * added.
 */
#include "Windows/manager/Configuration.hpp"

#include <gtest/gtest.h>

namespace {

using portix::ConfigItem;

TEST(Configuration, UnsetOptionsReadFalseAndAnyValueIsAKey) {
    portix::Configuration table;
    // Includes values outside the named items, even a negative one, to show that any cast value is
    // accepted as a key.
    for (int item : {0, 5, 11, 12, 16, 18, 25, -3}) {
        EXPECT_FALSE(table.get(static_cast<ConfigItem>(item))) << item;
    }
    table.set(static_cast<ConfigItem>(25), true);
    table.set(ConfigItem::UsbDevices, true);
    // The later set wins, so an option can be turned off again.
    table.set(ConfigItem::UsbDevices, false);
    EXPECT_TRUE(table.get(static_cast<ConfigItem>(25)));
    EXPECT_FALSE(table.get(ConfigItem::UsbDevices));
}

// A HID entry; the fields not named keep their defaults.
portix::ArbalestDeviceEntry hid_entry(std::uint16_t vendor, std::uint16_t product,
                                      std::uint16_t page, std::uint16_t usage, int flag) {
    portix::ArbalestDeviceEntry entry;
    entry.vendor_id = vendor;
    entry.product_id = product;
    entry.usage_page = page;
    entry.usage = usage;
    entry.connection_flag = flag;
    return entry;
}

TEST(Configuration, CopyTakesOptionsNotEntriesAndStaysApart) {
    auto defaults = std::make_shared<portix::Configuration>();
    defaults->set(ConfigItem::ConfigurationCookie, true);
    defaults->add_entry(hid_entry(0xFFFE, 0x0001, 0xFF00, 1, 1));
    // Built from the shared defaults: the options are taken over but the HID entry added above is
    // not.
    portix::Configuration current(defaults);
    EXPECT_TRUE(current.get(ConfigItem::ConfigurationCookie));
    EXPECT_TRUE(current.entries().empty());
    current.set(ConfigItem::UsbDevices, true);
    // Setting an option on the copy leaves the defaults unchanged.
    EXPECT_FALSE(defaults->get(ConfigItem::UsbDevices));
}

TEST(Configuration, EntriesKeepTheirOrder) {
    portix::Configuration table;
    table.add_entry(hid_entry(1, 2, 3, 4, 0));
    table.add_entry(hid_entry(5, 6, 7, 8, 1));
    auto entries = table.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].vendor_id, 1);
    EXPECT_EQ(entries[1].vendor_id, 5);
    EXPECT_EQ(entries[1].connection_flag, 1);
}

} // namespace
