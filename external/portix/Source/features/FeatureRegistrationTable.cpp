// The load-time registration table of every feature class of the library:
// (interface type, feature id, creator, protocol kind), grouped by protocol
// kind and entered in this order. A new feature class adds its row here and
// includes its header above. No kind may list an id or an interface type
// twice: the registry keeps the first and ignores the other.

#include <typeinfo>

#include "features/arbalest/Feature0002EngTest.hpp"
#include "features/arbalest/Feature0003ArbPPBridge.hpp"
#include "features/arbalest/Feature0100DeviceInfo.hpp"
#include "features/arbalest/Feature0101DeviceName.hpp"
#include "features/arbalest/Feature0103Memfault.hpp"
#include "features/arbalest/Feature0104BatterySOC.hpp"
#include "features/arbalest/Feature0305BtHostInfo.hpp"
#include "features/arbalest/Feature0309SwiftlanePairing.hpp"
#include "features/arbalest/Feature030ABTGamingMode.hpp"
#include "features/arbalest/Feature0631OndraDoNotDisturb.hpp"
#include "features/arbalest/Feature0700ShaprMolding.hpp"
#include "features/arbalest/Feature0701ROZodaTapControl.hpp"
#include "features/device_info/Feature0005DeviceNameType.hpp"
#include "features/device_info/Feature0007DeviceFriendlyName.hpp"
#include "features/device_info/Feature0008SwitchAndKeepAlive.hpp"
#include "features/device_info/Feature0009Subdevices.hpp"
#include "features/device_info/Feature0011PropertyAccess.hpp"
#include "features/device_info/Feature0020ConfigChange.hpp"
#include "features/device_info/Feature0021CryptoIdentifier.hpp"
#include "features/device_info/Feature00c0DFUControl.hpp"
#include "features/device_info/Feature00c1DFUControl.hpp"
#include "features/device_info/Feature00c2DFUControl.hpp"
#include "features/device_info/Feature00c3DFUControl.hpp"
#include "features/device_info/Feature00d0DFU.hpp"
#include "features/discovery/Feature0000ArbalestRoot.hpp"
#include "features/discovery/Feature0000Root.hpp"
#include "features/discovery/Feature0001ArbalestFeatureSet.hpp"
#include "features/discovery/Feature0001FeatureSet.hpp"
#include "features/discovery/Feature0003FirmwareInfo.hpp"
#include "features/discovery/Feature0102Root.hpp"
#include "features/discovery/Feature0103FeatureSet.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/gaming_audio/Feature8010Gkey.hpp"
#include "features/gaming_audio/Feature8020Mkeys.hpp"
#include "features/gaming_audio/Feature8030MR.hpp"
#include "features/gaming_audio/Feature8060ReportRate.hpp"
#include "features/gaming_audio/Feature8061ExtendedAdjustableReportRate.hpp"
#include "features/gaming_audio/Feature8090ModeStatus.hpp"
#include "features/gaming_audio/Feature8100OnboardProfiles.hpp"
#include "features/gaming_audio/Feature8110MouseButtonSpy.hpp"
#include "features/gaming_audio/Feature8111LatencyMonitoring.hpp"
#include "features/gaming_audio/Feature8120GamingAttachments.hpp"
#include "features/gaming_audio/Feature8300Sidetone.hpp"
#include "features/gaming_audio/Feature8305BassTone.hpp"
#include "features/gaming_audio/Feature8310Equalizer.hpp"
#include "features/gaming_audio/Feature8320JackDetection.hpp"
#include "features/gaming_audio/Feature8330MicrophonePolarPattern.hpp"
#include "features/gaming_audio/Feature8350MicrophoneBlendAdjust.hpp"
#include "features/gaming_audio/Feature8360MicrophoneHeadphoneAdjust.hpp"
#include "features/gaming_audio/Feature8370MicrophoneGainAdjust.hpp"
#include "features/gaming_audio/Feature9001TestPMW3816.hpp"
#include "features/input/Feature1A00PresenterControl.hpp"
#include "features/input/Feature1A013DSensor.hpp"
#include "features/input/Feature1B00SpecialKeys.hpp"
#include "features/input/Feature1B03SpecialKeys.hpp"
#include "features/input/Feature1B04SpecialKeys.hpp"
#include "features/input/Feature1BC0ReportHIDUsages.hpp"
#include "features/input/Feature1C00PersistentRemappableAction.hpp"
#include "features/input/Feature2005ButtonSwapCancel.hpp"
#include "features/input/Feature2006PointerAxesOrientation.hpp"
#include "features/input/Feature2110Gearflip.hpp"
#include "features/input/Feature2111GearflipWithTunableTorque.hpp"
#include "features/input/Feature2121HiResWheel.hpp"
#include "features/input/Feature2130RatchetWheel.hpp"
#include "features/input/Feature2150Thumbwheel.hpp"
#include "features/input/Feature2201AdjustableDPI.hpp"
#include "features/input/Feature2202ExtendedAdjustableDPI.hpp"
#include "features/input/Feature2205PointerMotionScaling.hpp"
#include "features/input/Feature2230AngleSnapping.hpp"
#include "features/input/Feature2240SurfaceTuning.hpp"
#include "features/input/Feature2250AnalysisMode.hpp"
#include "features/input/Feature2400HybridTracking.hpp"
#include "features/input/Feature40A0FnInversion.hpp"
#include "features/input/Feature40A2FnInversion.hpp"
#include "features/input/Feature40A3FnInversion.hpp"
#include "features/input/Feature4220LockKeyState.hpp"
#include "features/input/Feature4521DisableKeys.hpp"
#include "features/input/Feature4522DisableKeysByUsage.hpp"
#include "features/input/Feature4530DualPlatform.hpp"
#include "features/input/Feature4531MultiPlatform.hpp"
#include "features/input/Feature4540KBLayout.hpp"
#include "features/input/Feature4600Crown.hpp"
#include "features/input/Feature4610MultiRoller.hpp"
#include "features/input/Feature6010Gestures.hpp"
#include "features/input/Feature6012Gestures.hpp"
#include "features/input/Feature6100TouchPadRawXY.hpp"
#include "features/input/Feature6500Gestures.hpp"
#include "features/input/Feature6501Gestures.hpp"
#include "features/power_lighting/Feature1000BatteryUnifiedLeveStatus.hpp"
#include "features/power_lighting/Feature1001BatteryVoltage.hpp"
#include "features/power_lighting/Feature1004UnifiedBattery.hpp"
#include "features/power_lighting/Feature1010ChargingControl.hpp"
#include "features/power_lighting/Feature1300LEDControl.hpp"
#include "features/power_lighting/Feature1500ForcePairing.hpp"
#include "features/power_lighting/Feature1800GenericTest.hpp"
#include "features/power_lighting/Feature1801ManufacturingMode.hpp"
#include "features/power_lighting/Feature1802DeviceReset.hpp"
#include "features/power_lighting/Feature1805OOBState.hpp"
#include "features/power_lighting/Feature1806ConfigurableDeviceProperties.hpp"
#include "features/power_lighting/Feature1807ConfigurableProperties.hpp"
#include "features/power_lighting/Feature1814ChangeHost.hpp"
#include "features/power_lighting/Feature1815HostsInfos.hpp"
#include "features/power_lighting/Feature1816BleArcPrepairing.hpp"
#include "features/power_lighting/Feature1890RfTest.hpp"
#include "features/power_lighting/Feature18A1LEDState.hpp"
#include "features/power_lighting/Feature1981KeyboardBacklight.hpp"
#include "features/power_lighting/Feature1982Backlight.hpp"
#include "features/power_lighting/Feature1983KeyboardBacklight.hpp"
#include "features/power_lighting/Feature1990IlluminationLight.hpp"
#include "features/power_lighting/Feature1D4BWirelessStatus.hpp"
#include "features/power_lighting/Feature1E00EnableHiddenFeatures.hpp"
#include "features/power_lighting/Feature1F1FFirmwareProperties.hpp"
#include "features/power_lighting/Feature1F20ADCMeasurement.hpp"
#include "features/power_lighting/Feature8040BrightnessControl.hpp"
#include "features/power_lighting/Feature8070ColorLEDEffects.hpp"
#include "features/power_lighting/Feature8071RGBEffects.hpp"
#include "features/power_lighting/Feature8080PerKeyLighting.hpp"
#include "features/power_lighting/Feature8081PerKeyLighting.hpp"
#include "features/power_lighting/Feature8088MultiLightbar.hpp"
#include "features/wheel/Feature807ARpmIndicator.hpp"
#include "features/wheel/Feature807BRpmLedPattern.hpp"
#include "features/wheel/Feature80A3LegacyAxisResponseCurve.hpp"
#include "features/wheel/Feature80A4AxisResponseCurve.hpp"
#include "features/wheel/Feature80D0CombinedPedals.hpp"
#include "features/wheel/Feature8123ForceFeedback.hpp"
#include "features/wheel/Feature8127DualClutch.hpp"
#include "features/wheel/Feature812cWheelCenterPosition.hpp"
#include "features/wheel/Feature8130DisplayGameData.hpp"
#include "features/wheel/Feature8131CenterSpring.hpp"
#include "features/wheel/Feature8132AxisMapping.hpp"
#include "features/wheel/Feature8133GlobalDamping.hpp"
#include "features/wheel/Feature8134BrakeForce.hpp"
#include "features/wheel/Feature8135PedalStatus.hpp"
#include "features/wheel/Feature8136TorqueLimit.hpp"
#include "features/wheel/Feature8137ConfigurationProfiles.hpp"
#include "features/wheel/Feature8138OperatingRange.hpp"
#include "features/wheel/Feature8139Fluxforce.hpp"

namespace portix {

namespace {

// One row of the table below. Rows are built by row() and read field by field when
// register_feature_classes hands them over. The array is local to that call, so nothing keeps it
// after the call returns.
struct FeatureRegistration {
    // The key of the row. The reference stays valid after the table is gone, because typeid yields
    // an object of static storage duration. The same interface can appear under two kinds, as
    // IFeature0000Root does for kinds 3 and 4.
    const std::type_info& type;
    // The numeric feature id, written from the row's hex digits: 00c0 gives 0x00c0 (192) and 812c
    // gives 0x812c, and the case of the digits does not change the value. One id can name
    // different classes under different kinds. For example, 0x0003 is FirmwareInfo for kind 3 and
    // ArbPPBridge for kind 4, and 0x0103 is Memfault for kind 4 and FeatureSet for kind 5.
    int feature_id;
    // The factory of the implementing class, always FeatureCreator<Class>::create. This is the
    // only field that names the concrete class, so the interface key and the class it builds can
    // differ.
    Feature::Creator creator;
    // The kind the row belongs to. This table uses only 3, 4 and 5, one group each, and ids repeat
    // across the groups: 0x0000 and 0x0001 appear in both kinds 3 and 4.
    int protocol_kind;
};

// Builds a row keyed by Interface and made by Class. Keeping the two parameters apart lets a row
// pair an interface whose name does not match its class, as the rows for 0x1000 and 0x4522 do. It
// also lets a row reuse another kind's interface, as the kind-4 rows map IFeature0000Root to
// Feature0000ArbalestRoot and IFeature0001FeatureSet to Feature0001ArbalestFeatureSet.
template <class Interface, class Class>
FeatureRegistration row(int feature_id, int protocol_kind) {
    // typeid on a class type requires a complete type, so each interface's header must be included
    // above before its row compiles. The class header is included alongside it for the creator.
    return FeatureRegistration{typeid(Interface), feature_id, &FeatureCreator<Class>::create,
                               protocol_kind};
}

// The row of a class named as its interface without the leading I:
// FEATURE_ROW(3, 0020, ConfigChange) enters IFeature0020ConfigChange as feature
// 0x0020 of protocol kind 3, made by Feature0020ConfigChange. Other classes
// use row<Interface, Class>(id, kind).
#define FEATURE_ROW(kind, id, name) row<IFeature##id##name, Feature##id##name>(0x##id, kind)

// Builds the whole table as a local array, then registers it row by row. FEATURE_ROW pastes
// tokens, so FEATURE_ROW(4, 030A, BTGamingMode) becomes row<IFeature030ABTGamingMode,
// Feature030ABTGamingMode>(0x030A, 4). The pasted names must exist exactly as spelled, with the
// hex digits keeping their case, so 00c0 must match the headers' lower-case spelling.
// FEATURE_ROW(3, 1A01, 3DSensor) works because the digits come first in the pasted name
// IFeature1A013DSensor. Rows whose names do not follow the pattern call row directly. Within a
// group the rows are not in id order; their order only sets when each row is passed on.
bool register_feature_classes() {
    // One row per line, so each feature class enters or changes only its own.
    // clang-format off
    const FeatureRegistration table[] = {
        // Protocol kind 3 (VXP 2.0).
        FEATURE_ROW(3, 0000, Root),
        FEATURE_ROW(3, 0001, FeatureSet),
        FEATURE_ROW(3, 0003, FirmwareInfo),
        FEATURE_ROW(3, 0005, DeviceNameType),
        FEATURE_ROW(3, 0007, DeviceFriendlyName),
        FEATURE_ROW(3, 0008, SwitchAndKeepAlive),
        FEATURE_ROW(3, 0009, Subdevices),
        FEATURE_ROW(3, 0011, PropertyAccess),
        FEATURE_ROW(3, 0020, ConfigChange),
        FEATURE_ROW(3, 0021, CryptoIdentifier),
        FEATURE_ROW(3, 00c0, DFUControl),
        FEATURE_ROW(3, 00c1, DFUControl),
        FEATURE_ROW(3, 00c2, DFUControl),
        FEATURE_ROW(3, 00c3, DFUControl),
        FEATURE_ROW(3, 00d0, DFU),
        row<IFeature1000BatteryUnifiedLevelStatus, Feature1000BatteryUnifiedLeveStatus>(0x1000, 3),
        FEATURE_ROW(3, 1001, BatteryVoltage),
        FEATURE_ROW(3, 1004, UnifiedBattery),
        FEATURE_ROW(3, 1010, ChargingControl),
        FEATURE_ROW(3, 1300, LEDControl),
        FEATURE_ROW(3, 1500, ForcePairing),
        FEATURE_ROW(3, 1800, GenericTest),
        FEATURE_ROW(3, 1801, ManufacturingMode),
        FEATURE_ROW(3, 1807, ConfigurableProperties),
        FEATURE_ROW(3, 1802, DeviceReset),
        FEATURE_ROW(3, 1806, ConfigurableDeviceProperties),
        FEATURE_ROW(3, 1814, ChangeHost),
        FEATURE_ROW(3, 1815, HostsInfos),
        FEATURE_ROW(3, 18A1, LEDState),
        FEATURE_ROW(3, 1890, RfTest),
        FEATURE_ROW(3, 1981, KeyboardBacklight),
        FEATURE_ROW(3, 1982, Backlight),
        FEATURE_ROW(3, 1983, KeyboardBacklight),
        FEATURE_ROW(3, 1990, IlluminationLight),
        FEATURE_ROW(3, 1B00, SpecialKeys),
        FEATURE_ROW(3, 1B03, SpecialKeys),
        FEATURE_ROW(3, 1B04, SpecialKeys),
        FEATURE_ROW(3, 1BC0, ReportHIDUsages),
        FEATURE_ROW(3, 1C00, PersistentRemappableAction),
        FEATURE_ROW(3, 1D4B, WirelessStatus),
        FEATURE_ROW(3, 1E00, EnableHiddenFeatures),
        FEATURE_ROW(3, 1F1F, FirmwareProperties),
        FEATURE_ROW(3, 1F20, ADCMeasurement),
        FEATURE_ROW(3, 2005, ButtonSwapCancel),
        FEATURE_ROW(3, 2006, PointerAxesOrientation),
        FEATURE_ROW(3, 2110, Gearflip),
        FEATURE_ROW(3, 2111, GearflipWithTunableTorque),
        FEATURE_ROW(3, 2121, HiResWheel),
        FEATURE_ROW(3, 2130, RatchetWheel),
        FEATURE_ROW(3, 2150, Thumbwheel),
        FEATURE_ROW(3, 2201, AdjustableDPI),
        FEATURE_ROW(3, 2202, ExtendedAdjustableDPI),
        FEATURE_ROW(3, 2205, PointerMotionScaling),
        FEATURE_ROW(3, 2230, AngleSnapping),
        FEATURE_ROW(3, 2240, SurfaceTuning),
        FEATURE_ROW(3, 2400, HybridTracking),
        FEATURE_ROW(3, 2250, AnalysisMode),
        FEATURE_ROW(3, 40A0, FnInversion),
        FEATURE_ROW(3, 40A2, FnInversion),
        FEATURE_ROW(3, 4220, LockKeyState),
        FEATURE_ROW(3, 4521, DisableKeys),
        row<IFeature4522DKU, Feature4522DisableKeysByUsage>(0x4522, 3),
        FEATURE_ROW(3, 4530, DualPlatform),
        FEATURE_ROW(3, 4531, MultiPlatform),
        FEATURE_ROW(3, 4540, KBLayout),
        FEATURE_ROW(3, 4600, Crown),
        FEATURE_ROW(3, 4610, MultiRoller),
        FEATURE_ROW(3, 6010, Gestures),
        FEATURE_ROW(3, 6012, Gestures),
        FEATURE_ROW(3, 6100, TouchPadRawXY),
        FEATURE_ROW(3, 6500, Gestures),
        FEATURE_ROW(3, 6501, Gestures),
        FEATURE_ROW(3, 8010, Gkey),
        FEATURE_ROW(3, 8020, Mkeys),
        FEATURE_ROW(3, 8030, MR),
        FEATURE_ROW(3, 8040, BrightnessControl),
        FEATURE_ROW(3, 8060, ReportRate),
        FEATURE_ROW(3, 8061, ExtendedAdjustableReportRate),
        FEATURE_ROW(3, 8070, ColorLEDEffects),
        FEATURE_ROW(3, 8071, RGBEffects),
        FEATURE_ROW(3, 807A, RpmIndicator),
        FEATURE_ROW(3, 807B, RpmLedPattern),
        FEATURE_ROW(3, 8080, PerKeyLighting),
        FEATURE_ROW(3, 8081, PerKeyLighting),
        FEATURE_ROW(3, 8088, MultiLightbar),
        FEATURE_ROW(3, 80A3, LegacyAxisResponseCurve),
        FEATURE_ROW(3, 80A4, AxisResponseCurve),
        FEATURE_ROW(3, 8090, ModeStatus),
        FEATURE_ROW(3, 80D0, CombinedPedals),
        FEATURE_ROW(3, 8100, OnboardProfiles),
        FEATURE_ROW(3, 8110, MouseButtonSpy),
        FEATURE_ROW(3, 8111, LatencyMonitoring),
        FEATURE_ROW(3, 8120, GamingAttachments),
        FEATURE_ROW(3, 8123, ForceFeedback),
        FEATURE_ROW(3, 8127, DualClutch),
        FEATURE_ROW(3, 812c, WheelCenterPosition),
        FEATURE_ROW(3, 8130, DisplayGameData),
        FEATURE_ROW(3, 8131, CenterSpring),
        FEATURE_ROW(3, 8133, GlobalDamping),
        FEATURE_ROW(3, 8132, AxisMapping),
        FEATURE_ROW(3, 8134, BrakeForce),
        FEATURE_ROW(3, 8135, PedalStatus),
        FEATURE_ROW(3, 8136, TorqueLimit),
        FEATURE_ROW(3, 8137, ConfigurationProfiles),
        FEATURE_ROW(3, 8138, OperatingRange),
        FEATURE_ROW(3, 8139, Fluxforce),
        FEATURE_ROW(3, 8300, Sidetone),
        FEATURE_ROW(3, 8305, BassTone),
        FEATURE_ROW(3, 8310, Equalizer),
        FEATURE_ROW(3, 8320, JackDetection),
        FEATURE_ROW(3, 8330, MicrophonePolarPattern),
        FEATURE_ROW(3, 8350, MicrophoneBlendAdjust),
        FEATURE_ROW(3, 8360, MicrophoneHeadphoneAdjust),
        FEATURE_ROW(3, 8370, MicrophoneGainAdjust),
        FEATURE_ROW(3, 9001, TestPMW3816),
        FEATURE_ROW(3, 1A00, PresenterControl),
        FEATURE_ROW(3, 40A3, FnInversion),
        FEATURE_ROW(3, 1805, OOBState),
        FEATURE_ROW(3, 1A01, 3DSensor),
        FEATURE_ROW(3, 1816, BleArcPrepairing),
        // Protocol kind 4 (Arbalest).
        FEATURE_ROW(4, 0002, EngTest),
        FEATURE_ROW(4, 0003, ArbPPBridge),
        FEATURE_ROW(4, 0100, DeviceInfo),
        FEATURE_ROW(4, 0101, DeviceName),
        FEATURE_ROW(4, 0103, Memfault),
        FEATURE_ROW(4, 0104, BatterySOC),
        FEATURE_ROW(4, 0305, BtHostInfo),
        FEATURE_ROW(4, 0309, SwiftlanePairing),
        FEATURE_ROW(4, 030A, BTGamingMode),
        FEATURE_ROW(4, 0631, OndraDoNotDisturb),
        FEATURE_ROW(4, 0700, ShaprMolding),
        FEATURE_ROW(4, 0701, ROZodaTapControl),
        row<IFeature0000Root, Feature0000ArbalestRoot>(0x0000, 4),
        row<IFeature0001FeatureSet, Feature0001ArbalestFeatureSet>(0x0001, 4),
        // Protocol kind 5 (VLP).
        FEATURE_ROW(5, 0102, Root),
        FEATURE_ROW(5, 0103, FeatureSet),
    };
    // clang-format on
    for (const auto& r : table) {
        // Passes the four fields unchanged. The table is walked front to back, so all kind-3 rows
        // are handed over before the kind-4 rows, and those before the two kind-5 rows.
        Feature::register_creator(r.type, r.feature_id, r.creator, r.protocol_kind);
    }
    // The function has no failure path; the constant true only gives registered a value to hold.
    return true;
}

#undef FEATURE_ROW

// The value is never read. Defining this namespace-scope constant is what makes the table
// register, because its initializer calls register_feature_classes during dynamic initialization
// of this file's statics. maybe_unused keeps the compiler from warning about the unread variable,
// and the unnamed namespace gives it internal linkage, so no other file can name it. An exception
// escaping register_feature_classes here ends the program through std::terminate, since nothing
// can catch it during static initialization.
[[maybe_unused]] const bool registered = register_feature_classes();

} // namespace

} // namespace portix
