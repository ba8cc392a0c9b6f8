// The feature operations, each called with arguments made from fuzz bytes:
// small integers, short byte strings, zero-filled output buffers. What matters
// is the reply the device gives, not the arguments. The includes and rows
// between the "generated" marks come from feature_calls.py: run it again when
// a feature class or an operation is added.
#include "fuzz/support/FeatureCalls.hpp"

#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

// generated includes begin
#include "features/arbalest/interfaces/IFeature0002EngTest.hpp"
#include "features/arbalest/interfaces/IFeature0003ArbPPBridge.hpp"
#include "features/arbalest/interfaces/IFeature0100DeviceInfo.hpp"
#include "features/arbalest/interfaces/IFeature0101DeviceName.hpp"
#include "features/arbalest/interfaces/IFeature0103Memfault.hpp"
#include "features/arbalest/interfaces/IFeature0104BatterySOC.hpp"
#include "features/arbalest/interfaces/IFeature0305BtHostInfo.hpp"
#include "features/arbalest/interfaces/IFeature0309SwiftlanePairing.hpp"
#include "features/arbalest/interfaces/IFeature030ABTGamingMode.hpp"
#include "features/arbalest/interfaces/IFeature0631OndraDoNotDisturb.hpp"
#include "features/arbalest/interfaces/IFeature0700ShaprMolding.hpp"
#include "features/arbalest/interfaces/IFeature0701ROZodaTapControl.hpp"
#include "features/device_info/interfaces/IFeature0005DeviceNameType.hpp"
#include "features/device_info/interfaces/IFeature0007DeviceFriendlyName.hpp"
#include "features/device_info/interfaces/IFeature0008SwitchAndKeepAlive.hpp"
#include "features/device_info/interfaces/IFeature0009Subdevices.hpp"
#include "features/device_info/interfaces/IFeature0011PropertyAccess.hpp"
#include "features/device_info/interfaces/IFeature0020ConfigChange.hpp"
#include "features/device_info/interfaces/IFeature0021CryptoIdentifier.hpp"
#include "features/device_info/interfaces/IFeature00c0DFUControl.hpp"
#include "features/device_info/interfaces/IFeature00c1DFUControl.hpp"
#include "features/device_info/interfaces/IFeature00c2DFUControl.hpp"
#include "features/device_info/interfaces/IFeature00c3DFUControl.hpp"
#include "features/device_info/interfaces/IFeature00d0DFU.hpp"
#include "features/discovery/interfaces/IFeature0001FeatureSet.hpp"
#include "features/discovery/interfaces/IFeature0003FirmwareInfo.hpp"
#include "features/discovery/interfaces/IFeature0102Root.hpp"
#include "features/discovery/interfaces/IFeature0103FeatureSet.hpp"
#include "features/framework/IFeature0000Root.hpp"
#include "features/gaming_audio/interfaces/IFeature8010Gkey.hpp"
#include "features/gaming_audio/interfaces/IFeature8020Mkeys.hpp"
#include "features/gaming_audio/interfaces/IFeature8030MR.hpp"
#include "features/gaming_audio/interfaces/IFeature8060ReportRate.hpp"
#include "features/gaming_audio/interfaces/IFeature8061ExtendedAdjustableReportRate.hpp"
#include "features/gaming_audio/interfaces/IFeature8090ModeStatus.hpp"
#include "features/gaming_audio/interfaces/IFeature8100OnboardProfiles.hpp"
#include "features/gaming_audio/interfaces/IFeature8110MouseButtonSpy.hpp"
#include "features/gaming_audio/interfaces/IFeature8111LatencyMonitoring.hpp"
#include "features/gaming_audio/interfaces/IFeature8120GamingAttachments.hpp"
#include "features/gaming_audio/interfaces/IFeature8300Sidetone.hpp"
#include "features/gaming_audio/interfaces/IFeature8305BassTone.hpp"
#include "features/gaming_audio/interfaces/IFeature8310Equalizer.hpp"
#include "features/gaming_audio/interfaces/IFeature8320JackDetection.hpp"
#include "features/gaming_audio/interfaces/IFeature8330MicrophonePolarPattern.hpp"
#include "features/gaming_audio/interfaces/IFeature8350MicrophoneBlendAdjust.hpp"
#include "features/gaming_audio/interfaces/IFeature8360MicrophoneHeadphoneAdjust.hpp"
#include "features/gaming_audio/interfaces/IFeature8370MicrophoneGainAdjust.hpp"
#include "features/gaming_audio/interfaces/IFeature9001TestPMW3816.hpp"
#include "features/input/interfaces/IFeature1A00PresenterControl.hpp"
#include "features/input/interfaces/IFeature1A013DSensor.hpp"
#include "features/input/interfaces/IFeature1B00SpecialKeys.hpp"
#include "features/input/interfaces/IFeature1B03SpecialKeys.hpp"
#include "features/input/interfaces/IFeature1B04SpecialKeys.hpp"
#include "features/input/interfaces/IFeature1BC0ReportHIDUsages.hpp"
#include "features/input/interfaces/IFeature1C00PersistentRemappableAction.hpp"
#include "features/input/interfaces/IFeature2005ButtonSwapCancel.hpp"
#include "features/input/interfaces/IFeature2006PointerAxesOrientation.hpp"
#include "features/input/interfaces/IFeature2110Gearflip.hpp"
#include "features/input/interfaces/IFeature2111GearflipWithTunableTorque.hpp"
#include "features/input/interfaces/IFeature2121HiResWheel.hpp"
#include "features/input/interfaces/IFeature2130RatchetWheel.hpp"
#include "features/input/interfaces/IFeature2150Thumbwheel.hpp"
#include "features/input/interfaces/IFeature2201AdjustableDPI.hpp"
#include "features/input/interfaces/IFeature2202ExtendedAdjustableDPI.hpp"
#include "features/input/interfaces/IFeature2205PointerMotionScaling.hpp"
#include "features/input/interfaces/IFeature2230AngleSnapping.hpp"
#include "features/input/interfaces/IFeature2240SurfaceTuning.hpp"
#include "features/input/interfaces/IFeature2250AnalysisMode.hpp"
#include "features/input/interfaces/IFeature2400HybridTracking.hpp"
#include "features/input/interfaces/IFeature40A0FnInversion.hpp"
#include "features/input/interfaces/IFeature40A2FnInversion.hpp"
#include "features/input/interfaces/IFeature40A3FnInversion.hpp"
#include "features/input/interfaces/IFeature4220LockKeyState.hpp"
#include "features/input/interfaces/IFeature4521DisableKeys.hpp"
#include "features/input/interfaces/IFeature4522DKU.hpp"
#include "features/input/interfaces/IFeature4530DualPlatform.hpp"
#include "features/input/interfaces/IFeature4531MultiPlatform.hpp"
#include "features/input/interfaces/IFeature4540KBLayout.hpp"
#include "features/input/interfaces/IFeature4600Crown.hpp"
#include "features/input/interfaces/IFeature4610MultiRoller.hpp"
#include "features/input/interfaces/IFeature6010Gestures.hpp"
#include "features/input/interfaces/IFeature6012Gestures.hpp"
#include "features/input/interfaces/IFeature6100TouchPadRawXY.hpp"
#include "features/input/interfaces/IFeature6500Gestures.hpp"
#include "features/input/interfaces/IFeature6501Gestures.hpp"
#include "features/power_lighting/interfaces/IFeature1000BatteryUnifiedLevelStatus.hpp"
#include "features/power_lighting/interfaces/IFeature1001BatteryVoltage.hpp"
#include "features/power_lighting/interfaces/IFeature1004UnifiedBattery.hpp"
#include "features/power_lighting/interfaces/IFeature1010ChargingControl.hpp"
#include "features/power_lighting/interfaces/IFeature1300LEDControl.hpp"
#include "features/power_lighting/interfaces/IFeature1500ForcePairing.hpp"
#include "features/power_lighting/interfaces/IFeature1800GenericTest.hpp"
#include "features/power_lighting/interfaces/IFeature1801ManufacturingMode.hpp"
#include "features/power_lighting/interfaces/IFeature1802DeviceReset.hpp"
#include "features/power_lighting/interfaces/IFeature1805OOBState.hpp"
#include "features/power_lighting/interfaces/IFeature1806ConfigurableDeviceProperties.hpp"
#include "features/power_lighting/interfaces/IFeature1807ConfigurableProperties.hpp"
#include "features/power_lighting/interfaces/IFeature1814ChangeHost.hpp"
#include "features/power_lighting/interfaces/IFeature1815HostsInfos.hpp"
#include "features/power_lighting/interfaces/IFeature1816BleArcPrepairing.hpp"
#include "features/power_lighting/interfaces/IFeature1890RfTest.hpp"
#include "features/power_lighting/interfaces/IFeature18A1LEDState.hpp"
#include "features/power_lighting/interfaces/IFeature1981KeyboardBacklight.hpp"
#include "features/power_lighting/interfaces/IFeature1982Backlight.hpp"
#include "features/power_lighting/interfaces/IFeature1983KeyboardBacklight.hpp"
#include "features/power_lighting/interfaces/IFeature1990IlluminationLight.hpp"
#include "features/power_lighting/interfaces/IFeature1D4BWirelessStatus.hpp"
#include "features/power_lighting/interfaces/IFeature1E00EnableHiddenFeatures.hpp"
#include "features/power_lighting/interfaces/IFeature1F1FFirmwareProperties.hpp"
#include "features/power_lighting/interfaces/IFeature1F20ADCMeasurement.hpp"
#include "features/power_lighting/interfaces/IFeature8040BrightnessControl.hpp"
#include "features/power_lighting/interfaces/IFeature8070ColorLEDEffects.hpp"
#include "features/power_lighting/interfaces/IFeature8071RGBEffects.hpp"
#include "features/power_lighting/interfaces/IFeature8080PerKeyLighting.hpp"
#include "features/power_lighting/interfaces/IFeature8081PerKeyLighting.hpp"
#include "features/power_lighting/interfaces/IFeature8088MultiLightbar.hpp"
#include "features/wheel/interfaces/IFeature807ARpmIndicator.hpp"
#include "features/wheel/interfaces/IFeature807BRpmLedPattern.hpp"
#include "features/wheel/interfaces/IFeature80A3LegacyAxisResponseCurve.hpp"
#include "features/wheel/interfaces/IFeature80A4AxisResponseCurve.hpp"
#include "features/wheel/interfaces/IFeature80D0CombinedPedals.hpp"
#include "features/wheel/interfaces/IFeature8123ForceFeedback.hpp"
#include "features/wheel/interfaces/IFeature8127DualClutch.hpp"
#include "features/wheel/interfaces/IFeature812cWheelCenterPosition.hpp"
#include "features/wheel/interfaces/IFeature8130DisplayGameData.hpp"
#include "features/wheel/interfaces/IFeature8131CenterSpring.hpp"
#include "features/wheel/interfaces/IFeature8132AxisMapping.hpp"
#include "features/wheel/interfaces/IFeature8133GlobalDamping.hpp"
#include "features/wheel/interfaces/IFeature8134BrakeForce.hpp"
#include "features/wheel/interfaces/IFeature8135PedalStatus.hpp"
#include "features/wheel/interfaces/IFeature8136TorqueLimit.hpp"
#include "features/wheel/interfaces/IFeature8137ConfigurationProfiles.hpp"
#include "features/wheel/interfaces/IFeature8138OperatingRange.hpp"
#include "features/wheel/interfaces/IFeature8139Fluxforce.hpp"
// generated includes end

namespace fuzzing {

namespace {

// Makes one argument value of type T from the fuzz bytes. Each branch reads at most one byte,
// except the vector and string branches, which read through counted_bytes. Types no branch names
// read nothing. The bool test must come before the integral test because bool is itself an
// integral type; in the other order a bool would get the whole byte instead of its low bit. Enums
// are not integral types, so they need their own branch.
template <class T>
T make_value(ArgSource& in) {
    // Checked first so that bool never reaches the generic integral branch below.
    if constexpr (std::is_same_v<T, bool>) {
        // Only the low bit counts: 0x02 gives false and 0x03 gives true. Every byte value
        // therefore maps to one of the two answers with equal weight.
        return (in.byte() & 1) != 0;
    } else if constexpr (std::is_enum_v<T>) {
        // Any byte value is cast straight to the enum, including values that no enumerator names.
        // A feature method can therefore receive a mode or selector outside the set it declares.
        return static_cast<T>(in.byte());
    } else if constexpr (std::is_floating_point_v<T>) {
        // Maps the byte onto the range 0 to 1: byte 0 gives 0.0, 51 gives 0.2 and 255 gives 1.0. A
        // float or double argument never falls outside that range.
        return static_cast<T>(in.byte()) / T(255);
    } else if constexpr (std::is_integral_v<T>) {
        // The value is only ever a byte, so wider types stay between 0 and 255. A signed 8-bit
        // type wraps instead: byte 200 becomes -56.
        return static_cast<T>(in.byte());
    } else if constexpr (std::is_same_v<T, std::vector<portix::Byte>>) {
        // Byte strings come from counted_bytes with 16 as its bound. The bound keeps each argument
        // short so that the rest of the record is left for later arguments.
        return in.counted_bytes(16);
    } else if constexpr (std::is_same_v<T, std::string>) {
        // Strings are built from the same counted bytes as byte vectors. They can hold any byte,
        // including zero bytes and bytes that are not valid text.
        const auto b = in.counted_bytes(16);
        return std::string(b.begin(), b.end());
    } else {
        // Structs, other containers and any other type get a default-constructed value and read no
        // byte. The next argument then starts at the same input byte this one would have used.
        return T{};
    }
}

// One argument of type P and the storage behind it.
template <class P>
struct Arg {
    using Stored = std::remove_cv_t<std::remove_reference_t<P>>;
    // Reads this argument's bytes as soon as it is constructed. The order in which the Args are
    // built therefore decides which input bytes each parameter receives.
    explicit Arg(ArgSource& in) : value(make_value<Stored>(in)) {}
    // For a by-value parameter this passes a copy of value. For an lvalue-reference parameter it
    // binds the reference to value itself, so a method that writes through a reference writes into
    // this Arg. For an rvalue-reference parameter the cast moves value out.
    P get() { return static_cast<P>(value); }
    // Stored without reference or cv qualifiers so it can be held here. It lives as long as the
    // Arg, which in call's tuple means until the method call has returned.
    Stored value;
};

// A pointer argument: a zeroed buffer of 256 elements, more than any count a
// byte can give; null for what cannot be made (interfaces, void).
template <class T>
struct Arg<T*> {
    using Stored = std::remove_cv_t<T>;
    // A buffer is made only for element types that can actually be built. Void, abstract
    // interfaces and types without a default constructor cannot be, so for those get() hands the
    // method a null pointer.
    static constexpr bool kBuffer = !std::is_void_v<Stored> && !std::is_abstract_v<Stored> &&
                                    std::is_default_constructible_v<Stored>;
    using Element = std::conditional_t<kBuffer, Stored, char>;
    // Always allocates 256 value-initialized elements: scalars are zeroed and class types are
    // default-constructed. No input byte is read, so pointer parameters never shift the bytes of
    // the arguments after them. A non-const char pointer gets 256 zero chars, which is an empty
    // text with room behind it.
    explicit Arg(ArgSource&) : values(new Element[256]()) {}
    // The returned pointer is valid only while this Arg exists, which is only for the duration of
    // the method call in call.
    T* get() {
        if constexpr (kBuffer) {
            return values.get();
        } else {
            // Null when no buffer element can be made. The char block allocated in that case is
            // never handed out.
            return nullptr;
        }
    }
    // Owned through unique_ptr of an array, so it is released with delete[] when call's tuple is
    // destroyed, right after the method returns.
    std::unique_ptr<Element[]> values;
};

// A full specialization, so it is chosen over the Arg<T*> partial specialization for const char*
// parameters. Those receive a NUL-terminated text made from fuzz bytes rather than a zeroed
// buffer.
template <>
struct Arg<const char*> {
    // Reads the text exactly as a std::string argument would, so it consumes the same counted
    // bytes.
    explicit Arg(ArgSource& in) : text(make_value<std::string>(in)) {}
    // c_str stays valid while text is unchanged, which covers the whole call. A zero byte inside
    // the text ends it early as the callee sees it: the bytes 'a', 0, 'b' arrive as "a".
    const char* get() { return text.c_str(); }
    std::string text;
};

// Waits for a method's result when the result type has a get() member. Async operations therefore
// finish before call returns, and their failures surface inside call's try block. For the
// feature_replies fuzzer this means an async request has been answered before it moves on to the
// next record.
template <class R>
void settle(R& result) {
    // A C++20 requires-expression, true for any type with a callable get(). A smart pointer's
    // get() matches as well and merely returns the pointer, which is harmless. Results without
    // get(), such as plain values or optionals, are left as they are.
    if constexpr (requires { result.get(); }) {
        result.get();
    }
}

// Wraps a member-function pointer into a FeatureCall, the type the rows' call lists hold. C, R and
// P are deduced from the method's type, so each row entry needs only the method's name. The
// feature_replies fuzzer invokes the result as calls[selector % size](*feature, args), with args
// reading from the record's bytes after the selector byte.
template <class C, class R, class... P>
FeatureCall call(R (C::*method)(P...)) {
    // The method pointer is captured by value, so the callable stands alone and can live in the
    // static rows for the whole run.
    return [method](portix::IFeature& feature, ArgSource& in) {
        // The feature object arrives through the generic IFeature interface. The cast succeeds
        // only when the object really implements the row's interface class C.
        auto* object = dynamic_cast<C*>(&feature);
        // On a mismatch the call sends no request and reads no argument bytes, so the record has
        // no effect.
        if (object == nullptr) {
            return;
        }
        // Elements of a braced initializer list are evaluated left to right. Each Arg therefore
        // reads its bytes in parameter order, and an input replays the same argument values every
        // time.
        std::tuple<Arg<P>...> args{Arg<P>(in)...};
        // Covers both the call and settle, so an exception from the method or from waiting on its
        // result is swallowed. Later records of the same input still run.
        try {
            // A void method has no result to settle, so it is called directly.
            if constexpr (std::is_void_v<R>) {
                // The lambda takes each Arg by lvalue reference. The references and pointers the
                // method receives therefore point into the tuple's storage, which outlives the
                // call.
                std::apply([&](auto&... a) { (object->*method)(a.get()...); }, args);
            } else {
                // The result is kept in a local variable so that settle can wait on it before it
                // is destroyed.
                auto result =
                    std::apply([&](auto&... a) { return (object->*method)(a.get()...); }, args);
                // Blocks until an awaitable result is ready. A failure stored in the result
                // surfaces here and is caught below.
                settle(result);
            }
        } catch (...) {
            // A failed request or an answer the feature refused.
        }
    };
}

} // namespace

// The registration table, built once on first use and kept for the whole run. Each row holds a
// feature id, the protocol kind that make_rig compares with row.kind when it chooses which classes
// a simulated device files, and the operations a record may call. make_rig's set files each id
// once per device and skips ids built in at the first indexes, so an id listed in more than one
// row is filed only once. The feature_replies fuzzer picks a row with data[0] % rows.size() and an
// operation with bytes[0] % calls.size(). Reordering, adding or removing rows or calls therefore
// changes what existing corpus inputs exercise. Rows with an empty call list are still reachable,
// but only through reports, since their operation records are skipped.
const std::vector<FeatureRow>& feature_rows() {
    // clang-format off
    static const std::vector<FeatureRow> rows{
        // generated rows begin
        {0x0020, 3, {call(&portix::IFeature0020ConfigChange::GetCookie), call(&portix::IFeature0020ConfigChange::SetComplete), call(&portix::IFeature0020ConfigChange::GetCookieSync), call(&portix::IFeature0020ConfigChange::SetCompleteSync)}},
        {0x0000, 3, {call(&portix::IFeature0000Root::Ping), call(&portix::IFeature0000Root::PingAsync)}},
        {0x0001, 3, {}},
        {0x0003, 3, {call(&portix::IFeature0003FirmwareInfo::GetMainFwFormattedVersion), call(&portix::IFeature0003FirmwareInfo::FormatFwVersion), call(&portix::IFeature0003FirmwareInfo::FindFwInfoByType)}},
        {0x0005, 3, {call(&portix::IFeature0005DeviceNameType::GetDeviceNameLength), call(&portix::IFeature0005DeviceNameType::GetDeviceName), call(&portix::IFeature0005DeviceNameType::GetDeviceNameChunk), call(&portix::IFeature0005DeviceNameType::GetDeviceType), call(&portix::IFeature0005DeviceNameType::GetDeviceTypeByte)}},
        {0x0007, 3, {call(&portix::IFeature0007DeviceFriendlyName::GetFriendlyNameLength), call(&portix::IFeature0007DeviceFriendlyName::ReadFriendlyName), call(&portix::IFeature0007DeviceFriendlyName::GetFriendlyName), call(&portix::IFeature0007DeviceFriendlyName::ReadDefaultFriendlyName), call(&portix::IFeature0007DeviceFriendlyName::GetDefaultFriendlyName), call(&portix::IFeature0007DeviceFriendlyName::WriteFriendlyName), call(&portix::IFeature0007DeviceFriendlyName::SetFriendlyName), call(&portix::IFeature0007DeviceFriendlyName::ResetFriendlyName)}},
        {0x0008, 3, {call(&portix::IFeature0008SwitchAndKeepAlive::GetKeepAliveInfo), call(&portix::IFeature0008SwitchAndKeepAlive::SetKeepAlive), call(&portix::IFeature0008SwitchAndKeepAlive::KeepAlive)}},
        {0x0009, 3, {call(&portix::IFeature0009Subdevices::EnableSubdevices), call(&portix::IFeature0009Subdevices::DisableSubdevices), call(&portix::IFeature0009Subdevices::GetSubdevicesInfo), call(&portix::IFeature0009Subdevices::GetSubdeviceInfo), call(&portix::IFeature0009Subdevices::EnumerateSubdevicesSync), call(&portix::IFeature0009Subdevices::EnumerateSubdevices)}},
        {0x0011, 3, {call(&portix::IFeature0011PropertyAccess::GetPropertyStatus), call(&portix::IFeature0011PropertyAccess::SelectProperty), call(&portix::IFeature0011PropertyAccess::ReadProperty), call(&portix::IFeature0011PropertyAccess::ReadPropertyChunk)}},
        {0x0020, 3, {call(&portix::IFeature0020ConfigChange::GetCookie), call(&portix::IFeature0020ConfigChange::SetComplete), call(&portix::IFeature0020ConfigChange::GetCookieSync), call(&portix::IFeature0020ConfigChange::SetCompleteSync)}},
        {0x0021, 3, {call(&portix::IFeature0021CryptoIdentifier::GetIdentifier), call(&portix::IFeature0021CryptoIdentifier::RegenerateIdentifier)}},
        {0x00c0, 3, {call(&portix::IFeature00c0DFUControl::SetDfuControl)}},
        {0x00c1, 3, {call(&portix::IFeature00c1DFUControl::GetDfuControl), call(&portix::IFeature00c1DFUControl::SetDfuControl)}},
        {0x00c2, 3, {call(&portix::IFeature00c2DFUControl::GetDfuControl), call(&portix::IFeature00c2DFUControl::SetDfuControl)}},
        {0x00c3, 3, {call(&portix::IFeature00c3DFUControl::GetDfuControl), call(&portix::IFeature00c3DFUControl::SetDfuControl), call(&portix::IFeature00c3DFUControl::SetDfuControlAuto)}},
        {0x00d0, 3, {call(&portix::IFeature00d0DFU::SendDfuFunction4), call(&portix::IFeature00d0DFU::SendDfuFunction4_async), call(&portix::IFeature00d0DFU::DfuCmdData_async), call(&portix::IFeature00d0DFU::DfuCmdDataWithResult_async), call(&portix::IFeature00d0DFU::SendDfuFunction5_async), call(&portix::IFeature00d0DFU::DfuCmdData), call(&portix::IFeature00d0DFU::SendDfuFunction5)}},
        {0x1000, 3, {call(&portix::IFeature1000BatteryUnifiedLevelStatus::GetBatteryLevelStatus), call(&portix::IFeature1000BatteryUnifiedLevelStatus::GetCapabilities)}},
        {0x1001, 3, {call(&portix::IFeature1001BatteryVoltage::GetBatteryInfo), call(&portix::IFeature1001BatteryVoltage::CallFunction1)}},
        {0x1004, 3, {call(&portix::IFeature1004UnifiedBattery::GetCapabilities), call(&portix::IFeature1004UnifiedBattery::GetBatteryStatus), call(&portix::IFeature1004UnifiedBattery::CallFunction2)}},
        {0x1010, 3, {call(&portix::IFeature1010ChargingControl::GetChargingControl), call(&portix::IFeature1010ChargingControl::SetChargingControl)}},
        {0x1300, 3, {call(&portix::IFeature1300LEDControl::GetLedCount), call(&portix::IFeature1300LEDControl::GetLedInfo), call(&portix::IFeature1300LEDControl::GetControlFlag), call(&portix::IFeature1300LEDControl::SetControlFlag), call(&portix::IFeature1300LEDControl::GetLedState), call(&portix::IFeature1300LEDControl::GetLedStateDetails), call(&portix::IFeature1300LEDControl::SetLedState), call(&portix::IFeature1300LEDControl::GetLedSetting), call(&portix::IFeature1300LEDControl::SetLedSetting), call(&portix::IFeature1300LEDControl::SetLedStateAsync)}},
        {0x1500, 3, {call(&portix::IFeature1500ForcePairing::getCapabilities), call(&portix::IFeature1500ForcePairing::setForcePairing)}},
        {0x1800, 3, {call(&portix::IFeature1800GenericTest::RunTest)}},
        {0x1801, 3, {call(&portix::IFeature1801ManufacturingMode::RunCommand)}},
        {0x1807, 3, {call(&portix::IFeature1807ConfigurableProperties::GetPropertyStatus), call(&portix::IFeature1807ConfigurableProperties::SelectProperty), call(&portix::IFeature1807ConfigurableProperties::ReadProperty), call(&portix::IFeature1807ConfigurableProperties::ReadPropertyChunk), call(&portix::IFeature1807ConfigurableProperties::WriteProperty), call(&portix::IFeature1807ConfigurableProperties::WritePropertyChunk), call(&portix::IFeature1807ConfigurableProperties::PropertyCommand4)}},
        {0x1802, 3, {call(&portix::IFeature1802DeviceReset::Reset)}},
        {0x1806, 3, {call(&portix::IFeature1806ConfigurableDeviceProperties::GetLimit), call(&portix::IFeature1806ConfigurableDeviceProperties::WriteData), call(&portix::IFeature1806ConfigurableDeviceProperties::SetWithinLimit), call(&portix::IFeature1806ConfigurableDeviceProperties::DevicePropertyCommand3), call(&portix::IFeature1806ConfigurableDeviceProperties::SetDeviceProperty), call(&portix::IFeature1806ConfigurableDeviceProperties::GetDeviceProperty)}},
        {0x1814, 3, {call(&portix::IFeature1814ChangeHost::GetHostInfo), call(&portix::IFeature1814ChangeHost::SwitchHost), call(&portix::IFeature1814ChangeHost::GetCookies), call(&portix::IFeature1814ChangeHost::SetCookie)}},
        {0x1815, 3, {call(&portix::IFeature1815HostsInfos::GetInfo), call(&portix::IFeature1815HostsInfos::GetHostDetails), call(&portix::IFeature1815HostsInfos::GetHostRecord), call(&portix::IFeature1815HostsInfos::GetHostName), call(&portix::IFeature1815HostsInfos::GetHostNameChunk), call(&portix::IFeature1815HostsInfos::SetHostNameChunk), call(&portix::IFeature1815HostsInfos::HostCommand5), call(&portix::IFeature1815HostsInfos::HostCommand6), call(&portix::IFeature1815HostsInfos::GetHostAttributes), call(&portix::IFeature1815HostsInfos::SetHostAttributes)}},
        {0x18A1, 3, {call(&portix::IFeature18A1LEDState::GetLedFlags0), call(&portix::IFeature18A1LEDState::GetLedFlags1), call(&portix::IFeature18A1LEDState::SetLedFlags)}},
        {0x1890, 3, {call(&portix::IFeature1890RfTest::RfTestFunction0), call(&portix::IFeature1890RfTest::RfTestFunction1), call(&portix::IFeature1890RfTest::RfTestFunction2), call(&portix::IFeature1890RfTest::RfTestFunction3), call(&portix::IFeature1890RfTest::RfTestFunction4), call(&portix::IFeature1890RfTest::RfTestFunction5), call(&portix::IFeature1890RfTest::RfTestFunction6), call(&portix::IFeature1890RfTest::RfTestFunction7)}},
        {0x1981, 3, {call(&portix::IFeature1981KeyboardBacklight::GetBacklight), call(&portix::IFeature1981KeyboardBacklight::SetBacklight)}},
        {0x1982, 3, {call(&portix::IFeature1982Backlight::GetBacklightConfig), call(&portix::IFeature1982Backlight::SetBacklightConfig), call(&portix::IFeature1982Backlight::GetBacklightInfo), call(&portix::IFeature1982Backlight::SetBacklightValue)}},
        {0x1983, 3, {call(&portix::IFeature1983KeyboardBacklight::GetBacklightFlags), call(&portix::IFeature1983KeyboardBacklight::GetBacklightState), call(&portix::IFeature1983KeyboardBacklight::SetBacklightState), call(&portix::IFeature1983KeyboardBacklight::GetBacklightStatus)}},
        {0x1990, 3, {call(&portix::IFeature1990IlluminationLight::GetIllumination), call(&portix::IFeature1990IlluminationLight::SetIllumination), call(&portix::IFeature1990IlluminationLight::GetBrightnessInfo), call(&portix::IFeature1990IlluminationLight::GetBrightness), call(&portix::IFeature1990IlluminationLight::SetBrightness), call(&portix::IFeature1990IlluminationLight::GetBrightnessLevels), call(&portix::IFeature1990IlluminationLight::SetBrightnessLevels), call(&portix::IFeature1990IlluminationLight::SendBrightnessLevelsFlag), call(&portix::IFeature1990IlluminationLight::GetBrightnessEffectiveMax), call(&portix::IFeature1990IlluminationLight::GetColorTemperatureInfo), call(&portix::IFeature1990IlluminationLight::GetColorTemperature), call(&portix::IFeature1990IlluminationLight::SetColorTemperature), call(&portix::IFeature1990IlluminationLight::GetColorTemperatureLevels), call(&portix::IFeature1990IlluminationLight::SetColorTemperatureLevels), call(&portix::IFeature1990IlluminationLight::SendColorTemperatureLevelsFlag)}},
        {0x1B00, 3, {call(&portix::IFeature1B00SpecialKeys::GetCount), call(&portix::IFeature1B00SpecialKeys::GetCtrlIdInfo)}},
        {0x1B03, 3, {call(&portix::IFeature1B03SpecialKeys::GetCount), call(&portix::IFeature1B03SpecialKeys::GetCtrlIdInfo), call(&portix::IFeature1B03SpecialKeys::GetCtrlIdReporting), call(&portix::IFeature1B03SpecialKeys::SetCtrlIdReporting)}},
        {0x1B04, 3, {call(&portix::IFeature1B04SpecialKeys::GetCount), call(&portix::IFeature1B04SpecialKeys::GetCountAsync), call(&portix::IFeature1B04SpecialKeys::GetCtrlIdInfo), call(&portix::IFeature1B04SpecialKeys::GetCtrlIdInfoAsync), call(&portix::IFeature1B04SpecialKeys::GetCtrlIdReporting), call(&portix::IFeature1B04SpecialKeys::GetCtrlIdReportingAsync), call(&portix::IFeature1B04SpecialKeys::SetCtrlIdReportingAsync), call(&portix::IFeature1B04SpecialKeys::GetCapabilities), call(&portix::IFeature1B04SpecialKeys::GetCapabilitiesAsync), call(&portix::IFeature1B04SpecialKeys::ResetAllReportSettingsAsync), call(&portix::IFeature1B04SpecialKeys::SetCtrlIdReporting), call(&portix::IFeature1B04SpecialKeys::ResetAllReportSettings)}},
        {0x1BC0, 3, {call(&portix::IFeature1BC0ReportHIDUsages::Probe), call(&portix::IFeature1BC0ReportHIDUsages::SetUsages), call(&portix::IFeature1BC0ReportHIDUsages::ResetUsages)}},
        {0x1C00, 3, {call(&portix::IFeature1C00PersistentRemappableAction::GetCount), call(&portix::IFeature1C00PersistentRemappableAction::GetInfo), call(&portix::IFeature1C00PersistentRemappableAction::GetActionId), call(&portix::IFeature1C00PersistentRemappableAction::GetAction), call(&portix::IFeature1C00PersistentRemappableAction::SetAction), call(&portix::IFeature1C00PersistentRemappableAction::ResetAction), call(&portix::IFeature1C00PersistentRemappableAction::ResetAll)}},
        {0x1D4B, 3, {}},
        {0x1E00, 3, {call(&portix::IFeature1E00EnableHiddenFeatures::GetEnabled), call(&portix::IFeature1E00EnableHiddenFeatures::SetEnabled)}},
        {0x1F1F, 3, {call(&portix::IFeature1F1FFirmwareProperties::GetPropertyCount), call(&portix::IFeature1F1FFirmwareProperties::GetPropertyInfo), call(&portix::IFeature1F1FFirmwareProperties::GetPropertyName), call(&portix::IFeature1F1FFirmwareProperties::GetPropertyValue), call(&portix::IFeature1F1FFirmwareProperties::SetPropertyValue), call(&portix::IFeature1F1FFirmwareProperties::PropertyCommand5), call(&portix::IFeature1F1FFirmwareProperties::PropertyCommand6), call(&portix::IFeature1F1FFirmwareProperties::ReadProperties), call(&portix::IFeature1F1FFirmwareProperties::PropertyCount), call(&portix::IFeature1F1FFirmwareProperties::Property)}},
        {0x1F20, 3, {call(&portix::IFeature1F20ADCMeasurement::GetDeviceState), call(&portix::IFeature1F20ADCMeasurement::GetSetting), call(&portix::IFeature1F20ADCMeasurement::SetSetting), call(&portix::IFeature1F20ADCMeasurement::GetOptions), call(&portix::IFeature1F20ADCMeasurement::SetOption)}},
        {0x2005, 3, {call(&portix::IFeature2005ButtonSwapCancel::GetButtonSwapCancel), call(&portix::IFeature2005ButtonSwapCancel::SetButtonSwapCancel)}},
        {0x2006, 3, {call(&portix::IFeature2006PointerAxesOrientation::GetOrientation), call(&portix::IFeature2006PointerAxesOrientation::SetOrientation)}},
        {0x2110, 3, {}},
        {0x2111, 3, {}},
        {0x2121, 3, {call(&portix::IFeature2121HiResWheel::get_wheel_capability), call(&portix::IFeature2121HiResWheel::get_ratchet_switch_state), call(&portix::IFeature2121HiResWheel::get_analytics_data), call(&portix::IFeature2121HiResWheel::reset_wheel_mode_async)}},
        {0x2130, 3, {call(&portix::IFeature2130RatchetWheel::get_wheel_mode), call(&portix::IFeature2130RatchetWheel::set_wheel_mode), call(&portix::IFeature2130RatchetWheel::reset_wheel_mode_async)}},
        {0x2150, 3, {call(&portix::IFeature2150Thumbwheel::GetThumbwheelInfo), call(&portix::IFeature2150Thumbwheel::GetThumbwheelReporting), call(&portix::IFeature2150Thumbwheel::SetThumbwheelReporting)}},
        {0x2201, 3, {call(&portix::IFeature2201AdjustableDPI::GetSensorCount), call(&portix::IFeature2201AdjustableDPI::GetSensorDpiList), call(&portix::IFeature2201AdjustableDPI::GetSensorDpi), call(&portix::IFeature2201AdjustableDPI::GetDefaultSensorDpi), call(&portix::IFeature2201AdjustableDPI::SetSensorDpi), call(&portix::IFeature2201AdjustableDPI::SetSensorDpiInRange)}},
        {0x2202, 3, {call(&portix::IFeature2202ExtendedAdjustableDPI::getSensorCount), call(&portix::IFeature2202ExtendedAdjustableDPI::getSensorCapabilities), call(&portix::IFeature2202ExtendedAdjustableDPI::getSensorDpiRanges), call(&portix::IFeature2202ExtendedAdjustableDPI::getSensorDpiList), call(&portix::IFeature2202ExtendedAdjustableDPI::getSensorOptionList), call(&portix::IFeature2202ExtendedAdjustableDPI::getSensorDpiParameters), call(&portix::IFeature2202ExtendedAdjustableDPI::setSensorDpiParameters), call(&portix::IFeature2202ExtendedAdjustableDPI::writeSensorFunction7), call(&portix::IFeature2202ExtendedAdjustableDPI::readSensorFunction8), call(&portix::IFeature2202ExtendedAdjustableDPI::writeSensorFunction9), call(&portix::IFeature2202ExtendedAdjustableDPI::writeSensorFunction10)}},
        {0x2205, 3, {call(&portix::IFeature2205PointerMotionScaling::GetScaling), call(&portix::IFeature2205PointerMotionScaling::SetScaling)}},
        {0x2230, 3, {call(&portix::IFeature2230AngleSnapping::GetEnabled), call(&portix::IFeature2230AngleSnapping::SetEnabled)}},
        {0x2240, 3, {call(&portix::IFeature2240SurfaceTuning::GetTuning), call(&portix::IFeature2240SurfaceTuning::SetTuning), call(&portix::IFeature2240SurfaceTuning::CallFunction2), call(&portix::IFeature2240SurfaceTuning::CallFunction3), call(&portix::IFeature2240SurfaceTuning::CallFunction4), call(&portix::IFeature2240SurfaceTuning::CallFunction5), call(&portix::IFeature2240SurfaceTuning::CallFunction6)}},
        {0x2400, 3, {call(&portix::IFeature2400HybridTracking::GetHybridTracking), call(&portix::IFeature2400HybridTracking::SetHybridTracking), call(&portix::IFeature2400HybridTracking::GetReportingMode), call(&portix::IFeature2400HybridTracking::SetReportingMode)}},
        {0x2250, 3, {call(&portix::IFeature2250AnalysisMode::GetMode), call(&portix::IFeature2250AnalysisMode::SetMode), call(&portix::IFeature2250AnalysisMode::FetchData)}},
        {0x40A0, 3, {call(&portix::IFeature40A0FnInversion::GetFnInversion), call(&portix::IFeature40A0FnInversion::SetFnInversion)}},
        {0x40A2, 3, {call(&portix::IFeature40A2FnInversion::GetFnInversion), call(&portix::IFeature40A2FnInversion::SetFnInversion)}},
        {0x4220, 3, {call(&portix::IFeature4220LockKeyState::GetLockKeyState)}},
        {0x4521, 3, {call(&portix::IFeature4521DisableKeys::GetCapabilities), call(&portix::IFeature4521DisableKeys::GetDisabledKeys), call(&portix::IFeature4521DisableKeys::SetDisabledKeys)}},
        {0x4522, 3, {call(&portix::IFeature4522DKU::GetUsageLimit), call(&portix::IFeature4522DKU::SendUsagesInChunks), call(&portix::IFeature4522DKU::SendUsagesUpToLimit), call(&portix::IFeature4522DKU::CallFunction3)}},
        {0x4530, 3, {call(&portix::IFeature4530DualPlatform::GetPlatform), call(&portix::IFeature4530DualPlatform::SetPlatform)}},
        {0x4531, 3, {call(&portix::IFeature4531MultiPlatform::GetFeatureInfo), call(&portix::IFeature4531MultiPlatform::GetPlatformDescriptor), call(&portix::IFeature4531MultiPlatform::GetPlatformSetting), call(&portix::IFeature4531MultiPlatform::SetPlatformSetting)}},
        {0x4540, 3, {call(&portix::IFeature4540KBLayout::GetLayout)}},
        {0x4600, 3, {call(&portix::IFeature4600Crown::GetCapabilities), call(&portix::IFeature4600Crown::GetMode), call(&portix::IFeature4600Crown::SetMode)}},
        {0x4610, 3, {call(&portix::IFeature4610MultiRoller::getCapabilities), call(&portix::IFeature4610MultiRoller::getRollerCapabilities), call(&portix::IFeature4610MultiRoller::getMode), call(&portix::IFeature4610MultiRoller::setMode)}},
        {0x6010, 3, {call(&portix::IFeature6010Gestures::GetGestures), call(&portix::IFeature6010Gestures::SetGestures)}},
        {0x6012, 3, {call(&portix::IFeature6012Gestures::GetGestures), call(&portix::IFeature6012Gestures::SetGestures)}},
        {0x6100, 3, {call(&portix::IFeature6100TouchPadRawXY::GetTouchPadInfo), call(&portix::IFeature6100TouchPadRawXY::GetMode), call(&portix::IFeature6100TouchPadRawXY::SetMode), call(&portix::IFeature6100TouchPadRawXY::GetSettingsBlock), call(&portix::IFeature6100TouchPadRawXY::SetSettingsBlock)}},
        {0x6500, 3, {call(&portix::IFeature6500Gestures::GetCount), call(&portix::IFeature6500Gestures::GetGestureAt), call(&portix::IFeature6500Gestures::GetGestureState), call(&portix::IFeature6500Gestures::SetGestureState), call(&portix::IFeature6500Gestures::GetGestureData), call(&portix::IFeature6500Gestures::Reserved5), call(&portix::IFeature6500Gestures::Reserved6), call(&portix::IFeature6500Gestures::ProcessReport)}},
        {0x6501, 3, {call(&portix::IFeature6501Gestures::GetDescriptorCode), call(&portix::IFeature6501Gestures::GetGestureInfo), call(&portix::IFeature6501Gestures::GetGestureEnabled), call(&portix::IFeature6501Gestures::SetGestureEnabled), call(&portix::IFeature6501Gestures::GetGestureDiverted), call(&portix::IFeature6501Gestures::SetGestureDiverted), call(&portix::IFeature6501Gestures::GetSpecValue), call(&portix::IFeature6501Gestures::GetParamDefault), call(&portix::IFeature6501Gestures::GetParam), call(&portix::IFeature6501Gestures::SetParam), call(&portix::IFeature6501Gestures::BeginGroup), call(&portix::IFeature6501Gestures::PrefetchEnabled), call(&portix::IFeature6501Gestures::PrefetchDiverted), call(&portix::IFeature6501Gestures::PrefetchParamValues), call(&portix::IFeature6501Gestures::PrefetchParamDefaults), call(&portix::IFeature6501Gestures::PrefetchParams), call(&portix::IFeature6501Gestures::CommitGroup)}},
        {0x8010, 3, {call(&portix::IFeature8010Gkey::GetCount), call(&portix::IFeature8010Gkey::GetWord), call(&portix::IFeature8010Gkey::SetMode)}},
        {0x8020, 3, {call(&portix::IFeature8020Mkeys::GetCount), call(&portix::IFeature8020Mkeys::SetIndicator)}},
        {0x8030, 3, {call(&portix::IFeature8030MR::SetMode)}},
        {0x8040, 3, {call(&portix::IFeature8040BrightnessControl::GetInfo), call(&portix::IFeature8040BrightnessControl::GetBrightness), call(&portix::IFeature8040BrightnessControl::SetBrightness), call(&portix::IFeature8040BrightnessControl::GetIllumination), call(&portix::IFeature8040BrightnessControl::SetIllumination)}},
        {0x8060, 3, {call(&portix::IFeature8060ReportRate::GetReportRateList), call(&portix::IFeature8060ReportRate::GetReportRate), call(&portix::IFeature8060ReportRate::SetReportRate)}},
        {0x8061, 3, {call(&portix::IFeature8061ExtendedAdjustableReportRate::GetReportRateList), call(&portix::IFeature8061ExtendedAdjustableReportRate::GetCurrentReportRateList), call(&portix::IFeature8061ExtendedAdjustableReportRate::GetReportRate), call(&portix::IFeature8061ExtendedAdjustableReportRate::SetReportRate)}},
        {0x8070, 3, {call(&portix::IFeature8070ColorLEDEffects::GetInfo), call(&portix::IFeature8070ColorLEDEffects::GetZoneInfo), call(&portix::IFeature8070ColorLEDEffects::GetZoneEffect), call(&portix::IFeature8070ColorLEDEffects::GetZoneEffectInfo), call(&portix::IFeature8070ColorLEDEffects::SetZoneEffectByIndex), call(&portix::IFeature8070ColorLEDEffects::SetZoneEffect), call(&portix::IFeature8070ColorLEDEffects::SetEffectOnAllZones), call(&portix::IFeature8070ColorLEDEffects::SetZoneEffectByIndexAsync), call(&portix::IFeature8070ColorLEDEffects::SetZoneEffectAsync), call(&portix::IFeature8070ColorLEDEffects::HasExtendedFunctions), call(&portix::IFeature8070ColorLEDEffects::GetTripletById), call(&portix::IFeature8070ColorLEDEffects::SetTripletById), call(&portix::IFeature8070ColorLEDEffects::GetWordQuartet), call(&portix::IFeature8070ColorLEDEffects::GetTwoFlags), call(&portix::IFeature8070ColorLEDEffects::SetTwoBytes), call(&portix::IFeature8070ColorLEDEffects::GetZoneData), call(&portix::IFeature8070ColorLEDEffects::SendZoneIndex), call(&portix::IFeature8070ColorLEDEffects::SendByte), call(&portix::IFeature8070ColorLEDEffects::GetZoneTriplet), call(&portix::IFeature8070ColorLEDEffects::SetZoneWord)}},
        {0x8071, 3, {call(&portix::IFeature8071RGBEffects::GetInfo), call(&portix::IFeature8071RGBEffects::GetRgbClusterInfo), call(&portix::IFeature8071RGBEffects::GetRgbClusterEffectInfo), call(&portix::IFeature8071RGBEffects::GetPagedInfo), call(&portix::IFeature8071RGBEffects::SetEffectByIndex), call(&portix::IFeature8071RGBEffects::SetEffectByIndex_Async), call(&portix::IFeature8071RGBEffects::GetSettingsById), call(&portix::IFeature8071RGBEffects::SetSettingsById), call(&portix::IFeature8071RGBEffects::GetBytePair), call(&portix::IFeature8071RGBEffects::SetBytePair), call(&portix::IFeature8071RGBEffects::GetWordQuartet), call(&portix::IFeature8071RGBEffects::SetTwoBytes), call(&portix::IFeature8071RGBEffects::GetWordTriple), call(&portix::IFeature8071RGBEffects::SetWordTriple), call(&portix::IFeature8071RGBEffects::GetByteSetting), call(&portix::IFeature8071RGBEffects::SetByteSetting), call(&portix::IFeature8071RGBEffects::SendTrigger), call(&portix::IFeature8071RGBEffects::SetIndexedWord)}},
        {0x807A, 3, {call(&portix::IFeature807ARpmIndicator::GetInfo), call(&portix::IFeature807ARpmIndicator::GetModes), call(&portix::IFeature807ARpmIndicator::GetMode), call(&portix::IFeature807ARpmIndicator::SetMode), call(&portix::IFeature807ARpmIndicator::GetLedValues), call(&portix::IFeature807ARpmIndicator::SetLedValues), call(&portix::IFeature807ARpmIndicator::SetRpmValues), call(&portix::IFeature807ARpmIndicator::GetRpmValues)}},
        {0x807B, 3, {call(&portix::IFeature807BRpmLedPattern::GetInfo), call(&portix::IFeature807BRpmLedPattern::GetPattern), call(&portix::IFeature807BRpmLedPattern::SetPattern), call(&portix::IFeature807BRpmLedPattern::GetPatternName), call(&portix::IFeature807BRpmLedPattern::SetPatternName)}},
        {0x8080, 3, {call(&portix::IFeature8080PerKeyLighting::GetInfo), call(&portix::IFeature8080PerKeyLighting::GetKeyGroupInfo), call(&portix::IFeature8080PerKeyLighting::SetKeyColors), call(&portix::IFeature8080PerKeyLighting::SetAllKeysToColor), call(&portix::IFeature8080PerKeyLighting::SetKeyColorsAsync), call(&portix::IFeature8080PerKeyLighting::SetAllKeysToColorAsync)}},
        {0x8081, 3, {call(&portix::IFeature8081PerKeyLighting::GetInfo), call(&portix::IFeature8081PerKeyLighting::SetIndividualRgbZones), call(&portix::IFeature8081PerKeyLighting::SetConsecutiveRgbZones), call(&portix::IFeature8081PerKeyLighting::SetConsecutiveRgbZonesDeltaCompression_5bit), call(&portix::IFeature8081PerKeyLighting::SetConsecutiveRgbZonesDeltaCompression_4bit), call(&portix::IFeature8081PerKeyLighting::SetRangeRgbZones), call(&portix::IFeature8081PerKeyLighting::SetRgbZonesSingleValue), call(&portix::IFeature8081PerKeyLighting::FrameEnd), call(&portix::IFeature8081PerKeyLighting::SetIndividualRgbZones_Async), call(&portix::IFeature8081PerKeyLighting::SetConsecutiveRgbZones_Async), call(&portix::IFeature8081PerKeyLighting::SetConsecutiveRgbZonesDeltaCompression_5bit_Async), call(&portix::IFeature8081PerKeyLighting::SetConsecutiveRgbZonesDeltaCompression_4bit_Async), call(&portix::IFeature8081PerKeyLighting::SetRangeRgbZones_Async), call(&portix::IFeature8081PerKeyLighting::SetRgbZonesSingleValue_Async), call(&portix::IFeature8081PerKeyLighting::FrameEnd_Async), call(&portix::IFeature8081PerKeyLighting::SetIndividualRgbZones_Request), call(&portix::IFeature8081PerKeyLighting::SetConsecutiveRgbZones_Request), call(&portix::IFeature8081PerKeyLighting::SetConsecutiveRgbZonesDeltaCompression_5bit_Request), call(&portix::IFeature8081PerKeyLighting::SetConsecutiveRgbZonesDeltaCompression_4bit_Request), call(&portix::IFeature8081PerKeyLighting::SetRangeRgbZones_Request), call(&portix::IFeature8081PerKeyLighting::SetRgbZonesSingleValue_Request), call(&portix::IFeature8081PerKeyLighting::FrameEnd_Request)}},
        {0x8088, 3, {call(&portix::IFeature8088MultiLightbar::getCapabilities), call(&portix::IFeature8088MultiLightbar::GetLightbarCapabilities), call(&portix::IFeature8088MultiLightbar::SetLightbarParams)}},
        {0x80A3, 3, {call(&portix::IFeature80A3LegacyAxisResponseCurve::GetAxisCount), call(&portix::IFeature80A3LegacyAxisResponseCurve::GetAxisInfo), call(&portix::IFeature80A3LegacyAxisResponseCurve::GetCurve), call(&portix::IFeature80A3LegacyAxisResponseCurve::SetCurve), call(&portix::IFeature80A3LegacyAxisResponseCurve::GetResponse)}},
        {0x80A4, 3, {call(&portix::IFeature80A4AxisResponseCurve::GetInfo), call(&portix::IFeature80A4AxisResponseCurve::GetAxisInfo), call(&portix::IFeature80A4AxisResponseCurve::ReadCurvePoints), call(&portix::IFeature80A4AxisResponseCurve::BeginCurveWrite), call(&portix::IFeature80A4AxisResponseCurve::WriteCurvePoints), call(&portix::IFeature80A4AxisResponseCurve::ResetCurve), call(&portix::IFeature80A4AxisResponseCurve::GetResponse), call(&portix::IFeature80A4AxisResponseCurve::SaveCurve), call(&portix::IFeature80A4AxisResponseCurve::ReloadCurve)}},
        {0x8090, 3, {call(&portix::IFeature8090ModeStatus::GetModeStatus), call(&portix::IFeature8090ModeStatus::SetModeStatus), call(&portix::IFeature8090ModeStatus::GetModeStatusInfo)}},
        {0x80D0, 3, {call(&portix::IFeature80D0CombinedPedals::IsCombinedPedalsEnabled), call(&portix::IFeature80D0CombinedPedals::SetCombinedPedals)}},
        {0x8100, 3, {call(&portix::IFeature8100OnboardProfiles::GetOnboardProfilesInfo), call(&portix::IFeature8100OnboardProfiles::SetOnboardMode), call(&portix::IFeature8100OnboardProfiles::GetOnboardMode), call(&portix::IFeature8100OnboardProfiles::SetActiveProfile), call(&portix::IFeature8100OnboardProfiles::GetActiveProfile), call(&portix::IFeature8100OnboardProfiles::MemoryWriteStart), call(&portix::IFeature8100OnboardProfiles::MemoryWrite), call(&portix::IFeature8100OnboardProfiles::MemoryWriteEnd), call(&portix::IFeature8100OnboardProfiles::SendWordPair), call(&portix::IFeature8100OnboardProfiles::QueryWord), call(&portix::IFeature8100OnboardProfiles::GetActiveProfileResolution), call(&portix::IFeature8100OnboardProfiles::SetActiveProfileResolution)}},
        {0x8110, 3, {call(&portix::IFeature8110MouseButtonSpy::GetButtonCount), call(&portix::IFeature8110MouseButtonSpy::StartSpy), call(&portix::IFeature8110MouseButtonSpy::StopSpy), call(&portix::IFeature8110MouseButtonSpy::GetRemapping), call(&portix::IFeature8110MouseButtonSpy::SetRemapping)}},
        {0x8111, 3, {call(&portix::IFeature8111LatencyMonitoring::GetMonitoringState), call(&portix::IFeature8111LatencyMonitoring::SetMonitoring)}},
        {0x8120, 3, {call(&portix::IFeature8120GamingAttachments::GetSupportedAttachments), call(&portix::IFeature8120GamingAttachments::GetAttachments), call(&portix::IFeature8120GamingAttachments::SetAttachments)}},
        {0x8123, 3, {call(&portix::IFeature8123ForceFeedback::getInfo), call(&portix::IFeature8123ForceFeedback::resetAllForces), call(&portix::IFeature8123ForceFeedback::downloadConstantForce), call(&portix::IFeature8123ForceFeedback::downloadPeriodicForce), call(&portix::IFeature8123ForceFeedback::downloadConditionForce), call(&portix::IFeature8123ForceFeedback::downloadRampForce), call(&portix::IFeature8123ForceFeedback::setForceState), call(&portix::IFeature8123ForceFeedback::destroyForce), call(&portix::IFeature8123ForceFeedback::getAperture), call(&portix::IFeature8123ForceFeedback::setAperture), call(&portix::IFeature8123ForceFeedback::getGains), call(&portix::IFeature8123ForceFeedback::setGains)}},
        {0x8127, 3, {call(&portix::IFeature8127DualClutch::getInfo), call(&portix::IFeature8127DualClutch::getValue), call(&portix::IFeature8127DualClutch::getSettings), call(&portix::IFeature8127DualClutch::setSettings)}},
        {0x812c, 3, {call(&portix::IFeature812cWheelCenterPosition::getInfo), call(&portix::IFeature812cWheelCenterPosition::getPosition), call(&portix::IFeature812cWheelCenterPosition::getCenterPosition), call(&portix::IFeature812cWheelCenterPosition::setCenterPosition), call(&portix::IFeature812cWheelCenterPosition::resetCenterPosition)}},
        {0x8130, 3, {call(&portix::IFeature8130DisplayGameData::SetIdle), call(&portix::IFeature8130DisplayGameData::IsLayoutASupported), call(&portix::IFeature8130DisplayGameData::SetLayoutA), call(&portix::IFeature8130DisplayGameData::IsLayoutBSupported), call(&portix::IFeature8130DisplayGameData::SetLayoutB), call(&portix::IFeature8130DisplayGameData::IsLayoutCSupported), call(&portix::IFeature8130DisplayGameData::SetLayoutC), call(&portix::IFeature8130DisplayGameData::IsLayoutDSupported), call(&portix::IFeature8130DisplayGameData::SetLayoutD), call(&portix::IFeature8130DisplayGameData::IsLayoutESupported), call(&portix::IFeature8130DisplayGameData::SetLayoutE), call(&portix::IFeature8130DisplayGameData::IsLayoutFSupported), call(&portix::IFeature8130DisplayGameData::SetLayoutF), call(&portix::IFeature8130DisplayGameData::IsLayoutGSupported), call(&portix::IFeature8130DisplayGameData::SetLayoutG), call(&portix::IFeature8130DisplayGameData::IsLayoutHSupported), call(&portix::IFeature8130DisplayGameData::SetLayoutH), call(&portix::IFeature8130DisplayGameData::IsLayoutISupported), call(&portix::IFeature8130DisplayGameData::SetLayoutI), call(&portix::IFeature8130DisplayGameData::IsLayoutJSupported), call(&portix::IFeature8130DisplayGameData::SetLayoutJ)}},
        {0x8131, 3, {call(&portix::IFeature8131CenterSpring::getCenterSpring), call(&portix::IFeature8131CenterSpring::setCenterSpring)}},
        {0x8133, 3, {call(&portix::IFeature8133GlobalDamping::getGlobalDamping), call(&portix::IFeature8133GlobalDamping::setGlobalDamping)}},
        {0x8132, 3, {call(&portix::IFeature8132AxisMapping::getInfo), call(&portix::IFeature8132AxisMapping::getAxisInfo), call(&portix::IFeature8132AxisMapping::getAxisMapping), call(&portix::IFeature8132AxisMapping::setAxisMapping)}},
        {0x8134, 3, {call(&portix::IFeature8134BrakeForce::getInfo), call(&portix::IFeature8134BrakeForce::getMaxLoadPoint), call(&portix::IFeature8134BrakeForce::setMaxLoadPoint)}},
        {0x8135, 3, {call(&portix::IFeature8135PedalStatus::getPedalStatus)}},
        {0x8136, 3, {call(&portix::IFeature8136TorqueLimit::getInfo), call(&portix::IFeature8136TorqueLimit::getTorqueLimit), call(&portix::IFeature8136TorqueLimit::setTorqueLimit)}},
        {0x8137, 3, {call(&portix::IFeature8137ConfigurationProfiles::getInfo), call(&portix::IFeature8137ConfigurationProfiles::getStatus), call(&portix::IFeature8137ConfigurationProfiles::selectProfile), call(&portix::IFeature8137ConfigurationProfiles::getProfileName), call(&portix::IFeature8137ConfigurationProfiles::setProfileName)}},
        {0x8138, 3, {call(&portix::IFeature8138OperatingRange::getInfo), call(&portix::IFeature8138OperatingRange::getOperatingRange), call(&portix::IFeature8138OperatingRange::setOperatingRange)}},
        {0x8139, 3, {call(&portix::IFeature8139Fluxforce::getGainKF), call(&portix::IFeature8139Fluxforce::setGainKF), call(&portix::IFeature8139Fluxforce::getGainFX), call(&portix::IFeature8139Fluxforce::setGainFX)}},
        {0x8300, 3, {call(&portix::IFeature8300Sidetone::getSidetone), call(&portix::IFeature8300Sidetone::setSidetone), call(&portix::IFeature8300Sidetone::getSidetoneState), call(&portix::IFeature8300Sidetone::setSidetoneState)}},
        {0x8305, 3, {call(&portix::IFeature8305BassTone::getBassTone), call(&portix::IFeature8305BassTone::setBassTone)}},
        {0x8310, 3, {call(&portix::IFeature8310Equalizer::getEqualizerInfo), call(&portix::IFeature8310Equalizer::getBandWords), call(&portix::IFeature8310Equalizer::getBandBytes), call(&portix::IFeature8310Equalizer::setBandBytes), call(&portix::IFeature8310Equalizer::getEqualizerFlag), call(&portix::IFeature8310Equalizer::setEqualizerFlag)}},
        {0x8320, 3, {call(&portix::IFeature8320JackDetection::getJackState)}},
        {0x8330, 3, {call(&portix::IFeature8330MicrophonePolarPattern::getSupportedPolarPatterns), call(&portix::IFeature8330MicrophonePolarPattern::getPolarPattern), call(&portix::IFeature8330MicrophonePolarPattern::setPolarPattern), call(&portix::IFeature8330MicrophonePolarPattern::polarPatternName), call(&portix::IFeature8330MicrophonePolarPattern::polarPatternValue), call(&portix::IFeature8330MicrophonePolarPattern::toPolarPattern)}},
        {0x8350, 3, {call(&portix::IFeature8350MicrophoneBlendAdjust::getInfo), call(&portix::IFeature8350MicrophoneBlendAdjust::getMicBlendLevel), call(&portix::IFeature8350MicrophoneBlendAdjust::setMicBlendLevel), call(&portix::IFeature8350MicrophoneBlendAdjust::getMicBlendStatus), call(&portix::IFeature8350MicrophoneBlendAdjust::getMicBlendPair), call(&portix::IFeature8350MicrophoneBlendAdjust::getMicMode), call(&portix::IFeature8350MicrophoneBlendAdjust::setMicMode), call(&portix::IFeature8350MicrophoneBlendAdjust::modeName)}},
        {0x8360, 3, {call(&portix::IFeature8360MicrophoneHeadphoneAdjust::getInfo), call(&portix::IFeature8360MicrophoneHeadphoneAdjust::getJackInfo), call(&portix::IFeature8360MicrophoneHeadphoneAdjust::getJackLevel), call(&portix::IFeature8360MicrophoneHeadphoneAdjust::setJackLevel)}},
        {0x8370, 3, {call(&portix::IFeature8370MicrophoneGainAdjust::getInfo), call(&portix::IFeature8370MicrophoneGainAdjust::getMicInfo), call(&portix::IFeature8370MicrophoneGainAdjust::getMicFeature), call(&portix::IFeature8370MicrophoneGainAdjust::getMicFeatureInfo), call(&portix::IFeature8370MicrophoneGainAdjust::setMicFeature), call(&portix::IFeature8370MicrophoneGainAdjust::setMicFeatureInfo)}},
        {0x9001, 3, {call(&portix::IFeature9001TestPMW3816::readValue), call(&portix::IFeature9001TestPMW3816::writeValue), call(&portix::IFeature9001TestPMW3816::sendFunction2), call(&portix::IFeature9001TestPMW3816::sendFunction3), call(&portix::IFeature9001TestPMW3816::sendWord), call(&portix::IFeature9001TestPMW3816::sendFunction5), call(&portix::IFeature9001TestPMW3816::sendFunction6)}},
        {0x1A00, 3, {call(&portix::IFeature1A00PresenterControl::GetPresenterValue), call(&portix::IFeature1A00PresenterControl::SetPresenterValue), call(&portix::IFeature1A00PresenterControl::SetPresenterSettings), call(&portix::IFeature1A00PresenterControl::GetPresenterSettings)}},
        {0x40A3, 3, {call(&portix::IFeature40A3FnInversion::GetFnInversion), call(&portix::IFeature40A3FnInversion::SetFnInversion)}},
        {0x1805, 3, {call(&portix::IFeature1805OOBState::SetOOBState)}},
        {0x1A01, 3, {call(&portix::IFeature1A013DSensor::setConfiguration), call(&portix::IFeature1A013DSensor::getConfiguration), call(&portix::IFeature1A013DSensor::getStatus), call(&portix::IFeature1A013DSensor::setControl), call(&portix::IFeature1A013DSensor::getControl)}},
        {0x1816, 3, {call(&portix::IFeature1816BleArcPrepairing::SendPrepairingCommand), call(&portix::IFeature1816BleArcPrepairing::WritePrepairingBlock1), call(&portix::IFeature1816BleArcPrepairing::WritePrepairingBlock2), call(&portix::IFeature1816BleArcPrepairing::WritePrepairingBlock3), call(&portix::IFeature1816BleArcPrepairing::WritePrepairingBlock4), call(&portix::IFeature1816BleArcPrepairing::WritePrepairingBlock5), call(&portix::IFeature1816BleArcPrepairing::SetPrepairingData), call(&portix::IFeature1816BleArcPrepairing::GetPrepairingData)}},
        {0x0002, 4, {call(&portix::IFeature0002EngTest::sendTestCommand)}},
        {0x0003, 4, {call(&portix::IFeature0003ArbPPBridge::GetConnectionInfo), call(&portix::IFeature0003ArbPPBridge::SendFragment), call(&portix::IFeature0003ArbPPBridge::EnableHub)}},
        {0x0100, 4, {call(&portix::IFeature0100DeviceInfo::getHardwareInfo), call(&portix::IFeature0100DeviceInfo::getFirmwareVersion), call(&portix::IFeature0100DeviceInfo::getSerialNumber), call(&portix::IFeature0100DeviceInfo::getUpTime), call(&portix::IFeature0100DeviceInfo::factoryReset)}},
        {0x0101, 4, {call(&portix::IFeature0101DeviceName::getName), call(&portix::IFeature0101DeviceName::setName), call(&portix::IFeature0101DeviceName::getDefaultName), call(&portix::IFeature0101DeviceName::getMaxLength)}},
        {0x0103, 4, {call(&portix::IFeature0103Memfault::getSubmoduleInfo), call(&portix::IFeature0103Memfault::getMemfaultChunks)}},
        {0x0104, 4, {call(&portix::IFeature0104BatterySOC::getBatteryStatus), call(&portix::IFeature0104BatterySOC::getVoltageInfo)}},
        {0x0305, 4, {call(&portix::IFeature0305BtHostInfo::getConnectedDeviceNum), call(&portix::IFeature0305BtHostInfo::getConnectedDeviceAddress), call(&portix::IFeature0305BtHostInfo::getConnectedDeviceName)}},
        {0x0309, 4, {call(&portix::IFeature0309SwiftlanePairing::startPairing), call(&portix::IFeature0309SwiftlanePairing::stopPairing), call(&portix::IFeature0309SwiftlanePairing::getConnectionStatus), call(&portix::IFeature0309SwiftlanePairing::getLastConnectedDeviceSerialNum)}},
        {0x030A, 4, {call(&portix::IFeature030ABTGamingMode::getGamingMode), call(&portix::IFeature030ABTGamingMode::setGamingMode)}},
        {0x0631, 4, {call(&portix::IFeature0631OndraDoNotDisturb::GetDoNotDisturbState), call(&portix::IFeature0631OndraDoNotDisturb::SetDoNotDisturbState)}},
        {0x0700, 4, {call(&portix::IFeature0700ShaprMolding::SetMoldingPrepMode), call(&portix::IFeature0700ShaprMolding::GetMoldingPrepMode), call(&portix::IFeature0700ShaprMolding::StartMolding)}},
        {0x0701, 4, {call(&portix::IFeature0701ROZodaTapControl::setTapState), call(&portix::IFeature0701ROZodaTapControl::getTapState), call(&portix::IFeature0701ROZodaTapControl::setTapUserAction), call(&portix::IFeature0701ROZodaTapControl::getTapUserAction), call(&portix::IFeature0701ROZodaTapControl::setTapSensitivity), call(&portix::IFeature0701ROZodaTapControl::getTapSensitivity)}},
        {0x0000, 4, {call(&portix::IFeature0000Root::Ping), call(&portix::IFeature0000Root::PingAsync)}},
        {0x0001, 4, {}},
        {0x0102, 5, {call(&portix::IFeature0102Root::GetFeature), call(&portix::IFeature0102Root::ProtocolCapabilities), call(&portix::IFeature0102Root::Echo)}},
        {0x0103, 5, {call(&portix::IFeature0103FeatureSet::GetCount), call(&portix::IFeature0103FeatureSet::GetFeatureId), call(&portix::IFeature0103FeatureSet::GetAllFeatureIds)}},
        // generated rows end
    };
    // clang-format on
    return rows;
}

} // namespace fuzzing
