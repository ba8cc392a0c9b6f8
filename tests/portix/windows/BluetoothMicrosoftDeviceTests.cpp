/*
 * Tests a Bluetooth device that a started Microsoft Bluetooth bus hands out over the simulated
 * Windows system: its connection state, radio, name, transport and pairing checks, and how it
 * answers once the bus is gone. Each test first sets what the simulated stack answers for an
 * address, or makes the radio fail, and then queries the device. When the stack cannot answer, the
 * tests expect the last known state, or a guessed connection through the radio "unknown". Pairing
 * updates are checked both for which radio they latch and for a subscriber that calls back into
 * the device from another thread while handling one.
 */
#include "BluetoothFixture.hpp"
#include "tests/common/BoundedThread.hpp"

#include "core/LastError.hpp"

#include <memory>

namespace ffbtest::windows {
namespace {

using Strings = std::vector<std::string>;

// bluetooth_ keeps the started bus alive for the whole test, because the device alone does not;
// AnswersWhenTheBusIsGone resets it together with bus_ so that device->bus() expires.
class BluetoothMicrosoftDeviceTest : public BluetoothFixture {
protected:
    // A started bus with one radio and a classic device on it.
    std::shared_ptr<portix::BluetoothMicrosoftDevice> device_on_radio(int kind = 2) {
        // The radio is added before started() so the bus finds it when it starts.
        add_radio();
        bluetooth_ = started();
        return bluetooth_->device_for_address(kAddress, kind);
    }

    std::shared_ptr<portix::BluetoothMicrosoftBus> bluetooth_;
};

TEST_F(BluetoothMicrosoftDeviceTest, ConnectionStateIsTheStacksOrElseTheLastKnown) {
    auto device = device_on_radio();
    // The stack answers for the address on kRadioPath, so a kind 2 radio_path query yields
    // kRadioId.
    system_->set_bluetooth_device(kRadioPath, kAddress, {true, true, std::wstring()});
    EXPECT_TRUE(device->is_connected());
    EXPECT_EQ(device->radio_path("", 2), kRadioId);

    // The stack cannot answer: the last state it gave stands.
    system_->fail_radio(kRadioPath, ERROR_GEN_FAILURE);
    EXPECT_TRUE(device->is_connected());
    // Only report_disconnect clears the remembered connection while the stack fails, and with it
    // the radio, which then reads as empty.
    device->report_disconnect(kRadioId);
    EXPECT_FALSE(device->is_connected());
    EXPECT_EQ(device->radio_path("", 2), "");

    // Answered again: not connected, so no radio either.
    system_->fail_radio(kRadioPath, ERROR_SUCCESS);
    system_->set_bluetooth_device(kRadioPath, kAddress, {false, true, std::wstring()});
    EXPECT_FALSE(device->is_connected());
    EXPECT_EQ(device->radio_path("", 2), "");
}

// With no radio the stack has no answer and no state is remembered, so the device guesses it is
// connected through the radio "unknown" until that radio reports a disconnect.
TEST_F(BluetoothMicrosoftDeviceTest, NeverSeenDeviceTheStackCannotTellAboutIsAssumedConnected) {
    auto bluetooth = started(); // no radio
    auto device = bluetooth->device_for_address(kAddress, 2);
    EXPECT_TRUE(device->is_connected());
    EXPECT_EQ(device->radio_path("", 6), "unknown");
    EXPECT_EQ(device->radio_path("", 2), "unknown"); // no device path to resolve it by
    device->report_disconnect("unknown");
    EXPECT_FALSE(device->is_connected());
    EXPECT_EQ(device->radio_path("", 6), "");
}

TEST_F(BluetoothMicrosoftDeviceTest, PairingUpdateTakesTheFirstRadioWhileTheRadioIsUnknown) {
    auto bluetooth = started();
    auto device = bluetooth->device_for_address(kAddress, 3);
    DeviceLog log;
    log.watch(device);
    // The update is ignored because no radio has been set yet; the is_connected call below is what
    // sets it to "unknown".
    device->report_pairing_update(kRadioId); // radio not yet "unknown"
    EXPECT_TRUE(log.events().empty());
    ASSERT_TRUE(device->is_connected()); // guessed: radio "unknown"
    // The first update after the guess latches kRadioId and is logged once; the update from the
    // second radio is ignored because a real radio is already known.
    device->report_pairing_update(kRadioId);
    device->report_pairing_update(kSecondRadioId);
    EXPECT_EQ(log.events(), Strings{"pairing " + kRadioId});
    EXPECT_EQ(device->radio_path("", 6), kRadioId);
}

// Asks the device for its radio from another thread while handling the
// pairing update, and waits for the answer inside the handler.
class AskingSubscriber : public portix::Subscriber<portix::IIBluetoothDevice::BtConnect> {
public:
    explicit AskingSubscriber(std::shared_ptr<portix::BluetoothMicrosoftDevice> device)
        : device_(std::move(device)) {}
    // Resetting asker_ in the body runs before any member is destroyed; members go in reverse
    // order of declaration, so answer_mutex_ and answer_, which the asking thread uses, would
    // otherwise be destroyed before asker_.
    ~AskingSubscriber() override { asker_.reset(); }

    // The handler starts the asking thread and then blocks for up to 10 s for its answer, so
    // answered_in_handler_ is true only if radio_path can run while the pairing update is still
    // being delivered.
    void onBtPairingUpdate(std::string) override {
        asker_ = std::make_unique<ffbtest::BoundedThread>(
            [this] {
                std::string radio = device_->radio_path("", 6);
                std::lock_guard lock(answer_mutex_);
                radio_ = radio;
                answered_ = true;
                answer_.notify_all();
            },
            "the asking thread");
        std::unique_lock lock(answer_mutex_);
        // The predicate form of wait_for returns false on timeout and true once answered_ is set.
        answered_in_handler_ =
            answer_.wait_for(lock, std::chrono::seconds(10), [&] { return answered_; });
    }

    bool answered_in_handler() {
        std::lock_guard lock(answer_mutex_);
        return answered_in_handler_;
    }
    std::string radio() {
        std::lock_guard lock(answer_mutex_);
        return radio_;
    }

private:
    std::shared_ptr<portix::BluetoothMicrosoftDevice> device_;
    std::unique_ptr<ffbtest::BoundedThread> asker_;
    std::mutex answer_mutex_; // guards the three fields below
    std::condition_variable answer_;
    bool answered_ = false;
    bool answered_in_handler_ = false;
    std::string radio_;
};

TEST_F(BluetoothMicrosoftDeviceTest, PairingUpdateSubscriberMayAskTheDeviceFromItsHandler) {
    auto bluetooth = started();
    auto device = bluetooth->device_for_address(kAddress, 3);
    ASSERT_TRUE(device->is_connected()); // radio "unknown"
    AskingSubscriber subscriber(device);
    // With the immediate executor the handler runs inside report_pairing_update, so both results
    // are ready when that call returns.
    subscriber.subscribe(device, portix::immediate_executor());
    device->report_pairing_update(kRadioId);
    EXPECT_TRUE(subscriber.answered_in_handler());
    EXPECT_EQ(subscriber.radio(), kRadioId);
}

// The interface's instance has parents HID, then BTHENUM, then BTH, then kRadioNode, whose own
// parent is empty; the device has to walk up this chain to reach the radio.
TEST_F(BluetoothMicrosoftDeviceTest, UnknownRadioIsResolvedThroughTheDeviceTree) {
    const std::wstring path = L"\\\\?\\HID#BT#1#{4d1e55b2}";
    system_->add_device_interface(path, L"HID\\BT\\1");
    system_->add_device_node(L"HID\\BT\\1", L"BTHENUM\\DEV\\1");
    system_->add_device_node(L"BTHENUM\\DEV\\1", L"BTH\\MS_BTHPAN\\1");
    system_->add_device_node(L"BTH\\MS_BTHPAN\\1", kRadioNode);
    system_->add_device_node(kRadioNode, std::wstring());
    auto bluetooth = started(); // the radio is not open: the stack cannot answer
    // The radio is added only after start, so the bus never opened it and the stack cannot answer
    // for the device.
    system_->add_radio(kRadioPath, kRadioNode);
    auto device = bluetooth->device_for_address(kAddress, 2);
    ASSERT_TRUE(device->is_connected());
    // The device path is passed in lowered form, as the bus spells ids; a kind 6 query does not
    // walk the tree and stays "unknown", while a kind 2 query resolves to kRadioId.
    EXPECT_EQ(device->radio_path("\\\\?\\hid#bt#1#{4d1e55b2}", 6), "unknown");
    EXPECT_EQ(device->radio_path("\\\\?\\hid#bt#1#{4d1e55b2}", 2), kRadioId);
    EXPECT_EQ(device->radio_path("", 6), kRadioId); // remembered
}

// The stack reports each address as neither connected nor paired; the test expects verify_pairing
// to return true for both kinds, with only kind 2 emptying the caller's radio.
TEST_F(BluetoothMicrosoftDeviceTest, VerifyPairingOfAForgottenClassicDeviceEmptiesTheRadio) {
    struct Case {
        int kind;
        std::string radio_after;
    } cases[] = {{2, ""}, {3, kRadioId}};
    add_radio();
    auto bluetooth = started();
    system_->set_bluetooth_device(kRadioPath, kAddress, {false, false, std::wstring()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each case asks for its own address, so the two kinds do not share one device.
        auto device = bluetooth->device_for_address(kAddress + c.kind, c.kind);
        system_->set_bluetooth_device(kRadioPath, kAddress + c.kind,
                                      {false, false, std::wstring()});
        std::string radio = kRadioId;
        EXPECT_TRUE(device->verify_pairing(radio));
        EXPECT_EQ(radio, c.radio_after);
    }
}

TEST_F(BluetoothMicrosoftDeviceTest, NameIsTheStacksNameWithinItsField) {
    auto device = device_on_radio();
    system_->set_bluetooth_device(kRadioPath, kAddress, {true, true, L"Rally Wheel"});
    EXPECT_EQ(device->name(), "Rally Wheel");
    // The fourth field makes the simulated stack fill the whole name field, so the expected name
    // is BLUETOOTH_MAX_NAME_SIZE 'N' characters.
    FakeWin32System::BluetoothAnswer full{true, true, std::wstring(), true};
    system_->set_bluetooth_device(kRadioPath, kAddress, full);
    EXPECT_EQ(device->name(), std::string(BLUETOOTH_MAX_NAME_SIZE, 'N'));
    system_->fail_radio(kRadioPath, ERROR_GEN_FAILURE);
    EXPECT_EQ(device->name(), "");
}

// The in-range and L2CAP events reach the bus before the device is asked for, and the test expects
// transport 3 from them rather than the kind 2 passed to device_for_address.
TEST_F(BluetoothMicrosoftDeviceTest, TransportIsTheKindItWasFirstSeenWith) {
    add_radio();
    auto bluetooth = started();
    system_->send_radio_in_range(system_->radio_notification(kRadioPath), kAddress, 0x00020020, 0);
    system_->send_l2cap_event(system_->radio_notification(kRadioPath), kAddress, kHidInterruptPsm,
                              true);
    auto device = bluetooth->device_for_address(kAddress, 2);
    EXPECT_EQ(device->transport(), 3);
}

TEST_F(BluetoothMicrosoftDeviceTest, AnswersWhenTheBusIsGone) {
    auto device = device_on_radio();
    bluetooth_.reset();
    bus_.reset();
    EXPECT_TRUE(device->bus().expired());
    std::string radio = kRadioId;
    // With the bus gone, verify_pairing returns false and name returns empty, and each sets the
    // last error to ShuttingDown; connection and radio still fall back to the guess through
    // "unknown".
    EXPECT_FALSE(device->verify_pairing(radio));
    EXPECT_EQ(portix::last_error_status().code, portix::ErrorCode::ShuttingDown);
    EXPECT_EQ(device->name(), "");
    EXPECT_EQ(portix::last_error_status().code, portix::ErrorCode::ShuttingDown);
    EXPECT_FALSE(device->has_radio("unknown"));
    EXPECT_TRUE(device->is_connected()); // nothing known: assumed, through "unknown"
    EXPECT_EQ(device->radio_path("\\\\?\\hid#bt#1", 2), "unknown");
    EXPECT_EQ(portix::last_error_status().code, portix::ErrorCode::ShuttingDown);
}

} // namespace
} // namespace ffbtest::windows
