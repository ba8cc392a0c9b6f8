// The ids of generic interface instances are derived from type signatures;
// the runtime asks our delegates and collections for exactly these ids.
#include "platform/WinRTBluetooth.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace platform::winrt;

// Pairs a readable instance name with the id computed for it and the id text expected.
struct KnownId {
    const char* instance;
    GUID computed;
    const char* expected;
};

// Each computed id is turned into lowercase hyphenated text by guid_text and compared. The
// instance name is printed on a mismatch.
TEST(WinRTInterfaceIdTest, GenericInstancesHaveTheRuntimesIds) {
    // Ids the runtime gives these instances, as published.
    const KnownId cases[] = {
        {"IAsyncOperation<Boolean>", iid_of<IAsyncOperation<bool>>(),
         "cdb5efb3-5788-509d-9be1-71ccb8a3362a"},
        {"AsyncOperationCompletedHandler<Boolean>", iid_of<IAsyncOperationCompletedHandler<bool>>(),
         "c1d3d1a2-ae17-5a5f-b5a2-bdcc8844889a"},
        {"IIterable<String>", iid_of<IIterable<HSTRING>>(), "e2fcc7c1-3bfc-5a0b-b2b0-72e769d1cb7e"},
        {"IIterator<String>", iid_of<IIterator<HSTRING>>(), "8c304ebb-6615-50a4-8829-879ecd443236"},
        {"IVector<String>", iid_of<IVector<HSTRING>>(), "98b9acc1-4b56-532e-ac73-03d5291cca90"},
        {"IVectorView<String>", iid_of<IVectorView<HSTRING>>(),
         "2f13c006-a03a-5f69-b090-75a43e33423e"},
        {"IMapView<String, Object>", iid_of<IMapView<HSTRING, IInspectable*>>(),
         "bb78502a-f79d-54fa-92c9-90c5039fdf7e"},
    };
    for (const KnownId& each : cases) {
        EXPECT_EQ(guid_text(each.computed), each.expected) << each.instance;
    }
}

// The ids come from these signature strings. A generic instance is written as pinterface with the
// generic's own id followed by its arguments, a runtime class as rc with its name and an id, and
// an enum as enum with its name and i4.
TEST(WinRTInterfaceIdTest, SignaturesNameRuntimeClassesEnumsAndNestedInstances) {
    EXPECT_EQ(IAsyncOperation<BluetoothLEDevice>::signature(),
              "pinterface({9fc2b0bb-e446-44e2-aa61-9cab8f636af2};"
              "rc(Windows.Devices.Bluetooth.BluetoothLEDevice;"
              "{b5ee2f7b-4ad8-4642-ac48-80a0b500e887}))");
    EXPECT_EQ(
        IAsyncOperation<GattCommunicationStatus>::signature(),
        "pinterface({9fc2b0bb-e446-44e2-aa61-9cab8f636af2};"
        "enum(Windows.Devices.Bluetooth.GenericAttributeProfile.GattCommunicationStatus;i4))");
    // Arguments nest: the argument of IAsyncOperation is itself a full pinterface signature,
    // closed by its own parenthesis.
    EXPECT_EQ(IAsyncOperation<IVectorView<Radio>*>::signature(),
              "pinterface({9fc2b0bb-e446-44e2-aa61-9cab8f636af2};"
              "pinterface({bbe1fa4c-b0e3-4583-baef-1f1b2e483e56};"
              "rc(Windows.Devices.Radios.Radio;{252118df-b33e-416a-875f-1cf38ae2d83e})))");
    using WatcherHandler = ITypedEventHandler<DeviceWatcher, IInspectable*>;
    // The two type arguments are separated by a semicolon, and IInspectable appears as
    // cinterface(IInspectable).
    EXPECT_EQ(WatcherHandler::signature(),
              "pinterface({9de1c534-6ae1-11e0-84e1-18a905bcc53f};"
              "rc(Windows.Devices.Enumeration.DeviceWatcher;"
              "{c9eab97d-8f6b-4f96-a9f4-abc814e22271});cinterface(IInspectable))");
}

} // namespace
