/*
 * Tests of MeshlinkBus driven through the scripted receiver: frames are pushed in with send,
 * settle waits until the bus stops writing, and the results are read back from the receiver's
 * frame log, the bus's slot objects and the text event log. Most tests pair devices through
 * two_paired before acting. Paired devices appear as "rcv:<slot>", and the receiver's device index
 * is the slot plus one, so slot 0 uses index 0x01 and slot 1 uses index 0x02. Register 0 keeps the
 * bits the bus owns in its byte 1: 0x01 for notifications, and with the SP bit set it reads 0x09.
 */
#include "BusFixture.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "device/Device.hpp"
#include "tests/common/Eventually.hpp"

#include <algorithm>

namespace ffbtest::receiver {
namespace {

using portix::ErrorCode;

class ReceiverBus : public BusTest {
protected:
    // A receiver with two paired devices, enumerated.
    void two_paired(std::uint16_t product_id = 0xAB20, int slots = 2) {
        // Slot 1 is paired without a link, so it is listed but not connected until the ordinary
        // report sent in the link test.
        make_bus(product_id, slots);
        receiver_->pair(0, {.product_id = 0x2001});
        receiver_->pair(1, {.product_id = 0x2002, .link = false});
        get_in_time(bus_->enumerate_async());
        settle();
    }

    // Ids in the order the bus lists its devices, which these tests expect to follow the slot
    // order.
    std::vector<std::string> ids() {
        std::vector<std::string> list;
        for (const auto& d : bus_->devices()) {
            list.push_back(d->id());
        }
        return list;
    }
};

TEST_F(ReceiverBus, EnumerationFindsThePairedDevicesAndSetsTheNotificationBitOnce) {
    two_paired();
    EXPECT_EQ(ids(), (std::vector<std::string>{"rcv:0", "rcv:1"}));
    EXPECT_EQ(present(slot(0), "the device of slot 0")->product_id(), 0x2001);
    EXPECT_TRUE(present(slot(0), "the device of slot 0")->is_connected());
    EXPECT_FALSE(present(slot(1), "the device of slot 1")->is_connected());
    // Slot 1 gets device index 2, its slot number plus one.
    EXPECT_EQ(present(slot(1), "the device of slot 1")->device_index(), 2);
    // The manager lists the devices afterwards: nothing is announced meanwhile.
    EXPECT_TRUE(log_.events().empty());
    EXPECT_EQ(receiver_->register0()[1], 0x01);
    // Counted here rather than fixed, because enumeration may write register 0x00 more than once;
    // the later check only needs the count to stay the same.
    const auto writes = receiver_->register_frames(0x80, 0x00).size();
    EXPECT_GE(writes, 1u);

    // A second enumeration finds the same objects and writes register 0x00 no more.
    const auto first = slot(0);
    get_in_time(bus_->enumerate_async());
    settle();
    EXPECT_EQ(slot(0), first);
    EXPECT_EQ(receiver_->register_frames(0x80, 0x00).size(), writes);
}

TEST_F(ReceiverBus, ARegisterThatHoldsTheNotificationBitIsReadAndNotWritten) {
    // The prepare hook runs before the bus is created, so the bus's very first read already finds
    // the notification bit and never writes register 0x00.
    make_bus(0xAB20, 2, [](ScriptedReceiver& r) { r.set_register0({0x00, 0x01, 0x00}); });
    get_in_time(bus_->enumerate_async());
    settle();
    EXPECT_GE(receiver_->register_frames(0x81, 0x00).size(), 1u);
    EXPECT_TRUE(receiver_->register_frames(0x80, 0x00).empty());
}

TEST_F(ReceiverBus, AnAnnouncementThatNeverComesEndsTheEnumerationAfterThreeAttempts) {
    make_bus();
    receiver_->pair(0, {.product_id = 0x2001});
    receiver_->pair(1, {.product_id = 0x2002});
    // Slot 1 never answers with its announcement; the bus reads and writes register 0x02 three
    // times, then gives up and keeps only slot 0.
    receiver_->set_silent_slots({1});
    get_in_time(bus_->enumerate_async());
    settle();
    EXPECT_EQ(receiver_->register_frames(0x81, 0x02).size(), 3u);
    EXPECT_EQ(receiver_->register_frames(0x80, 0x02).size(), 3u);
    EXPECT_EQ(ids(), (std::vector<std::string>{"rcv:0"}));
}

TEST_F(ReceiverBus, AnInactiveManagerEnumeratesNothing) {
    // Made inactive before the bus exists, so not a single frame reaches the receiver.
    host_->set_active(false);
    make_bus();
    receiver_->pair(0, {});
    get_in_time(bus_->enumerate_async());
    settle();
    EXPECT_TRUE(receiver_->frames().empty());
    EXPECT_TRUE(bus_->devices().empty());
}

TEST_F(ReceiverBus, ALinkLostAndRegainedFollowsTheNotificationsAndTheFirstReport) {
    two_paired();
    auto device = slot(0);
    receiver_->set_link(0, false);
    settle();
    EXPECT_FALSE(device->is_connected());
    EXPECT_FALSE(device->is_present());

    // Connected follows the link notification; present waits for a write, as shown in
    // APairedDeviceWritesThroughTheReceiverWithItsOwnIndex.
    receiver_->set_link(0, true);
    settle();
    EXPECT_TRUE(device->is_connected());
    // Present again only once a write has been passed to the receiver.
    EXPECT_FALSE(device->is_present());
    EXPECT_EQ(slot(0), device);
    EXPECT_TRUE(log_.events().empty());

    // Slot 1 was announced without a link: its first ordinary report links it,
    // an error reply does not.
    receiver_->send({0x10, 0x02, 0x8F, 0x00, 0x10, 0x04, 0x00});
    settle();
    EXPECT_FALSE(present(slot(1), "the device of slot 1")->is_connected());
    receiver_->send(long_frame({0x11, 0x02, 0x05, 0x00}));
    settle();
    EXPECT_TRUE(present(slot(1), "the device of slot 1")->is_connected());
}

TEST_F(ReceiverBus, UnpairingAndReplacingASlotAnnounceThePlaceholderAndTheNewDevice) {
    two_paired();
    auto old = slot(1);
    // Unplug is announced with a new placeholder object of product id 0, not with the old slot
    // object.
    receiver_->unpair(1);
    ASSERT_TRUE(log_.wait_for(1));
    settle();
    EXPECT_EQ(log_.events(), (std::vector<std::string>{"-rcv:1"}));
    const auto placeholder = log_.device(0);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_NE(placeholder, old);
    EXPECT_EQ(placeholder->product_id(), 0);
    EXPECT_EQ(ids(), (std::vector<std::string>{"rcv:0"}));

    // Another product announced in slot 0: the old object loses its link,
    // subscribers hear unplug then plug.
    auto first = slot(0);
    receiver_->send(ScriptedReceiver::arrival_of(0, {.product_id = 0x2003}));
    ASSERT_TRUE(log_.wait_for(3));
    settle();
    EXPECT_EQ(log_.events(), (std::vector<std::string>{"-rcv:1", "-rcv:0", "+rcv:0"}));
    EXPECT_FALSE(first->is_connected());
    EXPECT_EQ(present(slot(0), "the device of slot 0")->product_id(), 0x2003);

    // The same product again keeps the object and says nothing.
    const auto kept = slot(0);
    // An arrival with the product id already in the slot changes nothing, so the log stays at its
    // three events.
    receiver_->send(ScriptedReceiver::arrival_of(0, {.product_id = 0x2003}));
    settle();
    EXPECT_EQ(slot(0), kept);
    EXPECT_EQ(log_.events().size(), 3u);
}

TEST_F(ReceiverBus, ReportsReachThePairedDeviceTheyNameAsIfItWereAttachedDirectly) {
    two_paired();
    // onRead pushes on whatever thread delivers the report, and the test thread reads the list, so
    // both take the mutex.
    struct Reads : portix::IIHardwareDevice::Read {
        void onRead(std::vector<portix::Byte> report, unsigned, unsigned,
                    portix::DeviceInterface) override {
            std::lock_guard lock(mutex);
            reports.push_back(report);
        }
        std::mutex mutex;
        std::vector<Bytes> reports;
    } reads0, reads1;
    present(slot(0), "the device of slot 0")
        ->portix::Producer<portix::IIHardwareDevice::Read>::subscribe(
            &reads0, portix::safe_executor(portix::immediate_executor()));
    present(slot(1), "the device of slot 1")
        ->portix::Producer<portix::IIHardwareDevice::Read>::subscribe(
            &reads1, portix::safe_executor(portix::immediate_executor()));
    // Index 0x01 goes to slot 0, which receives it with byte 1 set to 0xFF, as a directly attached
    // device would; slot 1 (index 0x02) gets none of the three reports.
    receiver_->send(long_frame({0x11, 0x01, 0x07, 0x10, 0xAA}));
    // Index 3 on a receiver of two slots, and the receiver's own index.
    receiver_->send(long_frame({0x11, 0x03, 0x07, 0x10}));
    receiver_->send(long_frame({0x11, 0xFF, 0x07, 0x10}));
    settle();
    {
        std::lock_guard lock(reads0.mutex);
        ASSERT_EQ(reads0.reports.size(), 1u);
        EXPECT_EQ(reads0.reports[0], long_frame({0x11, 0xFF, 0x07, 0x10, 0xAA}));
    }
    std::lock_guard lock(reads1.mutex);
    EXPECT_TRUE(reads1.reports.empty());
    present(slot(0), "the device of slot 0")
        ->portix::Producer<portix::IIHardwareDevice::Read>::unsubscribe(&reads0);
    present(slot(1), "the device of slot 1")
        ->portix::Producer<portix::IIHardwareDevice::Read>::unsubscribe(&reads1);
}

TEST_F(ReceiverBus, APairedDeviceWritesThroughTheReceiverWithItsOwnIndex) {
    two_paired();
    auto device = slot(0);
    receiver_->set_link(0, false);
    settle();
    // Link down: refused, nothing sent.
    const auto before = receiver_->frames().size();
    // The write is refused before any frame is sent, which the unchanged frame count confirms.
    EXPECT_THROW(get_in_time(device->write_async(long_frame({0x11, 0xFF, 0x00, 0x1A}), false,
                                                 portix::DeviceInterface::Primary)),
                 portix::PortixExceptionNotConnected);
    EXPECT_EQ(receiver_->frames().size(), before);

    receiver_->set_link(0, true);
    settle();
    get_in_time(device->write_async(long_frame({0x11, 0xFF, 0x00, 0x1A}), false,
                                    portix::DeviceInterface::Primary));
    settle();
    ASSERT_FALSE(receiver_->frames().empty());
    // The 0xFF the device writes is replaced by its index 0x01 on the way to the receiver.
    EXPECT_EQ(receiver_->frames().back(), long_frame({0x11, 0x01, 0x00, 0x1A}));
    EXPECT_TRUE(device->is_present());

    // A frame without room for the device index is refused.
    EXPECT_THROW(get_in_time(device->write_async({0x11}, false, portix::DeviceInterface::Primary)),
                 portix::PortixExceptionWriteTooShort);
}

TEST_F(ReceiverBus, TheSpBitIsSetOnceAndGivenBackByTheShutDown) {
    two_paired();
    get_in_time(present(slot(0), "the device of slot 0")->set_receiver_sp_bit_async());
    get_in_time(present(slot(1), "the device of slot 1")->set_receiver_sp_bit_async());
    settle();
    // 0x09 is the notification bit 0x01 plus the SP bit 0x08; setting it from both slots still
    // leaves one value.
    EXPECT_EQ(receiver_->register0()[1], 0x09);
    const auto writes = receiver_->register_frames(0x80, 0x00).size();

    // The first shutdown clears 0x08 with a single write, even though slot 1 also asked for the
    // bit, and the second one writes nothing.
    get_in_time(present(slot(0), "the device of slot 0")->shut_down_receiver_async());
    settle();
    EXPECT_EQ(receiver_->register0()[1], 0x01);
    EXPECT_EQ(receiver_->register_frames(0x80, 0x00).size(), writes + 1);
    // Nothing more to give back.
    get_in_time(present(slot(1), "the device of slot 1")->shut_down_receiver_async());
    settle();
    EXPECT_EQ(receiver_->register_frames(0x80, 0x00).size(), writes + 1);
}

TEST_F(ReceiverBus, AnotherProgramClearingRegisterZeroGetsTheBitsBack) {
    two_paired();
    get_in_time(present(slot(0), "the device of slot 0")->set_receiver_sp_bit_async());
    settle();
    // The scripted register is cleared behind the bus's back; the echo frame is what tells the
    // bus, which writes 0x09 again.
    receiver_->set_register0({0x00, 0x00, 0x00});
    // The receiver's echo of somebody else's write.
    receiver_->send({0x10, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x00});
    EXPECT_TRUE(eventually([&] { return receiver_->register0()[1] == 0x09; }));
}

TEST_F(ReceiverBus, TheManagerBecomingActiveAgainReplacesOnlyChangedPairings) {
    two_paired();
    const auto first = slot(0);
    const auto provoked = receiver_->register_frames(0x80, 0x02).size();
    // Going active again makes the bus write register 0x02 again, which the growing count of those
    // writes shows.
    host_->set_active(false);
    settle();
    host_->set_active(true);
    ASSERT_TRUE(
        eventually([&] { return receiver_->register_frames(0x80, 0x02).size() > provoked; }));
    // Same devices in the same order: the old objects stay, nothing is said.
    EXPECT_TRUE(eventually([&] { return slot(0) == first; }));
    settle();
    EXPECT_TRUE(log_.events().empty());

    host_->set_active(false);
    settle();
    // Slot 1 changes hands while nobody listens.
    receiver_->pair(1, {.product_id = 0x2009});
    host_->set_active(true);
    ASSERT_TRUE(log_.wait_for(4));
    settle();
    EXPECT_EQ(log_.events(), (std::vector<std::string>{"-rcv:0", "-rcv:1", "+rcv:0", "+rcv:1"}));
    EXPECT_EQ(present(slot(1), "the device of slot 1")->product_id(), 0x2009);
    EXPECT_NE(slot(0), first);
}

TEST_F(ReceiverBus, ReceiverOperationsAskTheReceiverAndCheckItsAnswer) {
    // Six slots on a kind 0 receiver; the script answers only the one query whose bytes 2 to 4
    // match.
    make_bus(0xAB01, 6);
    get_in_time(bus_->enumerate_async());
    receiver_->set_script([](const Bytes& frame) -> std::optional<std::vector<Bytes>> {
        if (frame.size() >= 5 && frame[2] == 0x83 && frame[3] == 0xB5 && frame[4] == 0x32) {
            return std::vector<Bytes>{
                long_frame({0x11, 0xFF, 0x83, 0xB5, 0x32, 0x12, 0x34, 0x56, 0x78})};
        }
        return std::nullopt;
    });
    // Reply bytes 0x12 0x34 0x56 0x78 are read in that order, giving 0x12345678.
    EXPECT_EQ(bus_->pairing_page_value(3), 0x12345678u);
    // Page 7 returns 0 and leaves Vxp10InvalidParamValue as the last error.
    EXPECT_EQ(bus_->pairing_page_value(7), 0u);
    EXPECT_EQ(portix::last_error_status().code, ErrorCode::Vxp10InvalidParamValue);
    EXPECT_EQ(bus_->receiver_kind(), 0);
    EXPECT_EQ(bus_->pairing_slot_count(), 6);
}

TEST_F(ReceiverBus, ReceiverKindFollowsTheProductId) {
    // Pairs of receiver product id and expected kind; kind 0 and kind 2 each also have their own
    // predicate.
    const std::vector<std::pair<std::uint16_t, int>> cases{
        {0xAB01, 0}, {0xAB02, 0}, {0xAB03, 1}, {0xAB10, 2}, {0xAB11, 2}, {0xAB12, 1}, {0xAB30, 1}};
    for (const auto& [product, kind] : cases) {
        auto hardware = ScriptedReceiver::create("rcv", product, 1);
        auto bus = portix::MeshlinkBus::create(host_, hardware, 1);
        EXPECT_EQ(bus->receiver_kind(), kind) << std::hex << product;
        EXPECT_EQ(bus->is_receiver_kind0(), kind == 0) << std::hex << product;
        EXPECT_EQ(bus->is_receiver_kind2(), kind == 2) << std::hex << product;
        EXPECT_TRUE(bus->is_receiver());
        // as_receiver hands back the bus itself seen through IReceiver, not a separate object.
        EXPECT_EQ(bus->as_receiver().get(), static_cast<portix::IReceiver*>(bus.get()));
    }
}

TEST_F(ReceiverBus, PairingANewDeviceWithAPassKeyPutsItIntoTheSlotTheReceiverNames) {
    two_paired(0xAB01, 6);
    receiver_->set_script([](const Bytes& frame) -> std::optional<std::vector<Bytes>> {
        if (frame.size() >= 5 && frame[2] == 0x82 && frame[3] == 0xC1 && frame[4] == 0x01) {
            // Accepted; the receiver shows a pass key, then reports the pairing.
            Bytes passkey = long_frame(
                {0x11, 0xFF, 0x4D, 0x06, 1, 2, 3, 4, 5, 6, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11});
            Bytes paired = long_frame(
                {0x11, 0xFF, 0x54, 0x02, 0x00, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x03});
            return std::vector<Bytes>{long_frame({0x11, 0xFF, 0x82, 0xC1}), passkey, paired};
        }
        return std::nullopt;
    });
    // The advertisement and its name come first.
    receiver_->send(long_frame({0x11, 0xFF, 0x4F, 0x34, 0x12, 0x00, 0x04, 0x02, 0x05, 0x20, 0x66,
                                0x55, 0x44, 0x33, 0x22, 0x11, 7, 8, 1}));
    // A name part of length 6 holding " Pad  " is logged as "Pad", with its spaces dropped.
    Bytes name = long_frame({0x11, 0xFF, 0x4F, 0x34, 0x12, 0x01, 6, ' ', 'P', 'a', 'd', ' ', ' '});
    receiver_->send(name);
    settle();
    ASSERT_TRUE(bus_->ble_arc_pair("11:22:33:44:55:66", 0, 0));
    ASSERT_TRUE(log_.wait_for(4));
    settle();
    // The receiver reports pairing slot 3, and the device appears as rcv:2, one lower.
    EXPECT_EQ(log_.events(), (std::vector<std::string>{
                                 "advertise 11:22:33:44:55:66 2005 Pad",
                                 "passkey 11:22:33:44:55:66 010203040506",
                                 "pairing 11:22:33:44:55:66 3 2 0",
                                 "+rcv:2",
                             }));
    EXPECT_EQ(present(slot(2), "the device of slot 2")->product_id(), 0x2005);
    EXPECT_FALSE(present(slot(2), "the device of slot 2")->is_connected());
}

// Records from the receiver that claim more than they carry, or name slots
// and lengths beyond their fields: refused or cut, never read past.
struct Hostile {
    // A trace label, the frames sent, and the events and device ids expected after settling.
    const char* what;
    std::vector<Bytes> reports;
    std::vector<std::string> events;
    std::vector<std::string> ids;
};

TEST_F(ReceiverBus, HostileRecordsAreRefusedOrCut) {
    const Bytes advert = long_frame({0x11, 0xFF, 0x4F, 0x01, 0x00, 0x00, 0x04, 0x02, 0x05, 0x20,
                                     0x66, 0x55, 0x44, 0x33, 0x22, 0x11});
    // The 60-byte name case carries 13 A's, then 14 B's, then 14 C's, 41 bytes in all, and the
    // name is cut to exactly those; a pass key length of 0xFF still yields six digits.
    const std::vector<Hostile> cases{
        {"arrival for device index 0", {{0x10, 0x00, 0x41, 0x04, 0x02, 0x01, 0x20}}, {}, {}},
        {"arrival beyond the slots", {{0x10, 0x03, 0x41, 0x04, 0x02, 0x01, 0x20}}, {}, {}},
        {"arrival at 0xFE", {{0x10, 0xFE, 0x41, 0x04, 0x02, 0x01, 0x20}}, {}, {}},
        {"removal beyond the slots", {{0x10, 0x09, 0x40, 0x02, 0x00, 0x00, 0x00}}, {}, {}},
        {"pass key longer than its field",
         {long_frame({0x11, 0xFF, 0x4D, 0xFF, 1,    2,    3, 4, 5, 6,
                      0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 9, 9, 9, 9})},
         {"passkey 11:22:33:44:55:66 010203040506"},
         {}},
        {"pass key notification of seven bytes", {{0x10, 0xFF, 0x4D, 0x06, 1, 2, 3}}, {}, {}},
        {"pass key entry of seven bytes", {{0x10, 0xFF, 0x4E, 0x01, 1, 2, 3}}, {}, {}},
        {"pairing status of seven bytes", {{0x10, 0xFF, 0x54, 0x02, 0x00, 0x01, 0x02}}, {}, {}},
        {"advertisement of seven bytes", {{0x10, 0xFF, 0x4F, 0x01, 0x00, 0x00, 0x04}}, {}, {}},
        {"name longer than three parts carry",
         {advert, long_frame({0x11, 0xFF, 0x4F, 0x01, 0x00, 0x01, 60,  'A', 'A', 'A',
                              'A',  'A',  'A',  'A',  'A',  'A',  'A', 'A', 'A', 'A'}),
          long_frame({0x11, 0xFF, 0x4F, 0x01, 0x00, 0x02, 'B', 'B', 'B', 'B',
                      'B',  'B',  'B',  'B',  'B',  'B',  'B', 'B', 'B', 'B'}),
          long_frame({0x11, 0xFF, 0x4F, 0x01, 0x00, 0x03, 'C', 'C', 'C', 'C',
                      'C',  'C',  'C',  'C',  'C',  'C',  'C', 'C', 'C', 'C'})},
         {"advertise 11:22:33:44:55:66 2005 " + std::string(13, 'A') + std::string(14, 'B') +
          std::string(14, 'C')},
         {}},
        {"pairing into slot 0, then into a real slot",
         {advert, long_frame({0x11, 0xFF, 0x4F, 0x01, 0x00, 0x01, 1, 'X'}),
          long_frame({0x11, 0xFF, 0x54, 0x02, 0x00, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00}),
          long_frame({0x11, 0xFF, 0x54, 0x02, 0x00, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x02})},
         {"advertise 11:22:33:44:55:66 2005 X", "pairing 11:22:33:44:55:66 0 2 0",
          "pairing 11:22:33:44:55:66 2 2 0", "+rcv:1"},
         {"rcv:1"}},
        {"pairing into a slot beyond the receiver's",
         {advert, long_frame({0x11, 0xFF, 0x4F, 0x01, 0x00, 0x01, 1, 'X'}),
          long_frame({0x11, 0xFF, 0x54, 0x02, 0x00, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x09})},
         {"advertise 11:22:33:44:55:66 2005 X", "pairing 11:22:33:44:55:66 9 2 0"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh receiver and bus for each case; the fixture's log is unsubscribed at once and a
        // local log takes its place, so events never carry over from one case to the next.
        make_bus(0xAB10, 2);
        log_.unsubscribe_all(*bus_);
        BusLog log;
        log.subscribe_all(*bus_);
        get_in_time(bus_->enumerate_async());
        for (const auto& report : c.reports) {
            receiver_->send(report);
        }
        settle();
        EXPECT_EQ(log.events(), c.events);
        std::vector<std::string> found;
        for (const auto& d : bus_->devices()) {
            found.push_back(d->id());
        }
        EXPECT_EQ(found, c.ids);
        // Unsubscribed before the local log goes out of scope at the end of the iteration.
        log.unsubscribe_all(*bus_);
    }
    // Without a bus, TearDown skips log_.unsubscribe_all, which already ran for this bus inside
    // the loop.
    bus_.reset();
}

} // namespace
} // namespace ffbtest::receiver
