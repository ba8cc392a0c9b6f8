// The load-time registration table of every feature class: (interface type,
// feature id, creator, protocol kind), entered in this order. Rows of feature
// classes that are not part of the library yet stand as comments at their
// place; a feature class enters its row here (and its headers above) when it
// is added. No kind may list an id or an interface type twice.

#include <typeinfo>

#include "features/Feature.hpp"
#include "features/Feature0000ArbalestRoot.hpp"
#include "features/Feature0000Root.hpp"
#include "features/Feature0001ArbalestFeatureSet.hpp"
#include "features/Feature0001FeatureSet.hpp"
#include "features/Feature0003FirmwareInfo.hpp"
#include "features/Feature0020ConfigChange.hpp"
#include "features/Feature0102Root.hpp"
#include "features/Feature0103FeatureSet.hpp"
#include "features/FeatureCreator.hpp"

namespace portix {

namespace {

struct FeatureRegistration {
    const std::type_info& type;
    int feature_id;
    Feature::Creator creator;
    int protocol_kind;
};

template <class Interface, class Class>
FeatureRegistration row(int feature_id, int protocol_kind) {
    return FeatureRegistration{typeid(Interface), feature_id, &FeatureCreator<Class>::create,
                               protocol_kind};
}

bool register_feature_classes() {
    // One row per line, so each feature class enters or changes only its own.
    // clang-format off
    const FeatureRegistration table[] = {
        // Protocol kind 3 (VXP 2.0).
        row<IFeature0000Root, Feature0000Root>(0x0000, 3),
        row<IFeature0001FeatureSet, Feature0001FeatureSet>(0x0001, 3),
        row<IFeature0003FirmwareInfo, Feature0003FirmwareInfo>(0x0003, 3),
        // row<IFeature0005DeviceNameType, Feature0005DeviceNameType>(0x0005, 3),
        // row<IFeature0007DeviceFriendlyName, Feature0007DeviceFriendlyName>(0x0007, 3),
        // row<IFeature0008SwitchAndKeepAlive, Feature0008SwitchAndKeepAlive>(0x0008, 3),
        // row<IFeature0009Subdevices, Feature0009Subdevices>(0x0009, 3),
        // row<IFeature0011PropertyAccess, Feature0011PropertyAccess>(0x0011, 3),
        row<IFeature0020ConfigChange, Feature0020ConfigChange>(0x0020, 3),
        // row<IFeature0021CryptoIdentifier, Feature0021CryptoIdentifier>(0x0021, 3),
        // row<IFeature00c0DFUControl, Feature00c0DFUControl>(0x00C0, 3),
        // row<IFeature00c1DFUControl, Feature00c1DFUControl>(0x00C1, 3),
        // row<IFeature00c2DFUControl, Feature00c2DFUControl>(0x00C2, 3),
        // row<IFeature00c3DFUControl, Feature00c3DFUControl>(0x00C3, 3),
        // row<IFeature00d0DFU, Feature00d0DFU>(0x00D0, 3),
        // row<IFeature1000BatteryUnifiedLevelStatus, Feature1000BatteryUnifiedLeveStatus>(0x1000, 3),
        // row<IFeature1001BatteryVoltage, Feature1001BatteryVoltage>(0x1001, 3),
        // row<IFeature1004UnifiedBattery, Feature1004UnifiedBattery>(0x1004, 3),
        // row<IFeature1010ChargingControl, Feature1010ChargingControl>(0x1010, 3),
        // row<IFeature1300LEDControl, Feature1300LEDControl>(0x1300, 3),
        // row<IFeature1500ForcePairing, Feature1500ForcePairing>(0x1500, 3),
        // row<IFeature1800GenericTest, Feature1800GenericTest>(0x1800, 3),
        // row<IFeature1801ManufacturingMode, Feature1801ManufacturingMode>(0x1801, 3),
        // row<IFeature1807ConfigurableProperties, Feature1807ConfigurableProperties>(0x1807, 3),
        // row<IFeature1802DeviceReset, Feature1802DeviceReset>(0x1802, 3),
        // row<IFeature1806ConfigurableDeviceProperties,
        // Feature1806ConfigurableDeviceProperties>(0x1806, 3),
        // row<IFeature1814ChangeHost, Feature1814ChangeHost>(0x1814, 3),
        // row<IFeature1815HostsInfos, Feature1815HostsInfos>(0x1815, 3),
        // row<IFeature18A1LEDState, Feature18A1LEDState>(0x18A1, 3),
        // row<IFeature1890RfTest, Feature1890RfTest>(0x1890, 3),
        // row<IFeature1981KeyboardBacklight, Feature1981KeyboardBacklight>(0x1981, 3),
        // row<IFeature1982Backlight, Feature1982Backlight>(0x1982, 3),
        // row<IFeature1983KeyboardBacklight, Feature1983KeyboardBacklight>(0x1983, 3),
        // row<IFeature1990IlluminationLight, Feature1990IlluminationLight>(0x1990, 3),
        // row<IFeature1B00SpecialKeys, Feature1B00SpecialKeys>(0x1B00, 3),
        // row<IFeature1B03SpecialKeys, Feature1B03SpecialKeys>(0x1B03, 3),
        // row<IFeature1B04SpecialKeys, Feature1B04SpecialKeys>(0x1B04, 3),
        // row<IFeature1BC0ReportHIDUsages, Feature1BC0ReportHIDUsages>(0x1BC0, 3),
        // row<IFeature1C00PersistentRemappableAction,
        // Feature1C00PersistentRemappableAction>(0x1C00, 3),
        // row<IFeature1D4BWirelessStatus, Feature1D4BWirelessStatus>(0x1D4B, 3),
        // row<IFeature1E00EnableHiddenFeatures, Feature1E00EnableHiddenFeatures>(0x1E00, 3),
        // row<IFeature1F1FFirmwareProperties, Feature1F1FFirmwareProperties>(0x1F1F, 3),
        // row<IFeature1F20ADCMeasurement, Feature1F20ADCMeasurement>(0x1F20, 3),
        // row<IFeature2005ButtonSwapCancel, Feature2005ButtonSwapCancel>(0x2005, 3),
        // row<IFeature2006PointerAxesOrientation, Feature2006PointerAxesOrientation>(0x2006, 3),
        // row<IFeature2110Gearflip, Feature2110Gearflip>(0x2110, 3),
        // row<IFeature2111GearflipWithTunableTorque, Feature2111GearflipWithTunableTorque>(0x2111,
        // 3),
        // row<IFeature2121HiResWheel, Feature2121HiResWheel>(0x2121, 3),
        // row<IFeature2130RatchetWheel, Feature2130RatchetWheel>(0x2130, 3),
        // row<IFeature2150Thumbwheel, Feature2150Thumbwheel>(0x2150, 3),
        // row<IFeature2201AdjustableDPI, Feature2201AdjustableDPI>(0x2201, 3),
        // row<IFeature2202ExtendedAdjustableDPI, Feature2202ExtendedAdjustableDPI>(0x2202, 3),
        // row<IFeature2205PointerMotionScaling, Feature2205PointerMotionScaling>(0x2205, 3),
        // row<IFeature2230AngleSnapping, Feature2230AngleSnapping>(0x2230, 3),
        // row<IFeature2240SurfaceTuning, Feature2240SurfaceTuning>(0x2240, 3),
        // row<IFeature2400HybridTracking, Feature2400HybridTracking>(0x2400, 3),
        // row<IFeature2250AnalysisMode, Feature2250AnalysisMode>(0x2250, 3),
        // row<IFeature40A0FnInversion, Feature40A0FnInversion>(0x40A0, 3),
        // row<IFeature40A2FnInversion, Feature40A2FnInversion>(0x40A2, 3),
        // row<IFeature4220LockKeyState, Feature4220LockKeyState>(0x4220, 3),
        // row<IFeature4521DisableKeys, Feature4521DisableKeys>(0x4521, 3),
        // row<IFeature4522DKU, Feature4522DisableKeysByUsage>(0x4522, 3),
        // row<IFeature4530DualPlatform, Feature4530DualPlatform>(0x4530, 3),
        // row<IFeature4531MultiPlatform, Feature4531MultiPlatform>(0x4531, 3),
        // row<IFeature4540KBLayout, Feature4540KBLayout>(0x4540, 3),
        // row<IFeature4600Crown, Feature4600Crown>(0x4600, 3),
        // row<IFeature4610MultiRoller, Feature4610MultiRoller>(0x4610, 3),
        // row<IFeature6010Gestures, Feature6010Gestures>(0x6010, 3),
        // row<IFeature6012Gestures, Feature6012Gestures>(0x6012, 3),
        // row<IFeature6100TouchPadRawXY, Feature6100TouchPadRawXY>(0x6100, 3),
        // row<IFeature6500Gestures, Feature6500Gestures>(0x6500, 3),
        // row<IFeature6501Gestures, Feature6501Gestures>(0x6501, 3),
        // row<IFeature8010Gkey, Feature8010Gkey>(0x8010, 3),
        // row<IFeature8020Mkeys, Feature8020Mkeys>(0x8020, 3),
        // row<IFeature8030MR, Feature8030MR>(0x8030, 3),
        // row<IFeature8040BrightnessControl, Feature8040BrightnessControl>(0x8040, 3),
        // row<IFeature8060ReportRate, Feature8060ReportRate>(0x8060, 3),
        // row<IFeature8061ExtendedAdjustableReportRate,
        // Feature8061ExtendedAdjustableReportRate>(0x8061, 3),
        // row<IFeature8070ColorLEDEffects, Feature8070ColorLEDEffects>(0x8070, 3),
        // row<IFeature8071RGBEffects, Feature8071RGBEffects>(0x8071, 3),
        // row<IFeature807ARpmIndicator, Feature807ARpmIndicator>(0x807A, 3),
        // row<IFeature807BRpmLedPattern, Feature807BRpmLedPattern>(0x807B, 3),
        // row<IFeature8080PerKeyLighting, Feature8080PerKeyLighting>(0x8080, 3),
        // row<IFeature8081PerKeyLighting, Feature8081PerKeyLighting>(0x8081, 3),
        // row<IFeature8088MultiLightbar, Feature8088MultiLightbar>(0x8088, 3),
        // row<IFeature80A3LegacyAxisResponseCurve, Feature80A3LegacyAxisResponseCurve>(0x80A3, 3),
        // row<IFeature80A4AxisResponseCurve, Feature80A4AxisResponseCurve>(0x80A4, 3),
        // row<IFeature8090ModeStatus, Feature8090ModeStatus>(0x8090, 3),
        // row<IFeature80D0CombinedPedals, Feature80D0CombinedPedals>(0x80D0, 3),
        // row<IFeature8100OnboardProfiles, Feature8100OnboardProfiles>(0x8100, 3),
        // row<IFeature8110MouseButtonSpy, Feature8110MouseButtonSpy>(0x8110, 3),
        // row<IFeature8111LatencyMonitoring, Feature8111LatencyMonitoring>(0x8111, 3),
        // row<IFeature8120GamingAttachments, Feature8120GamingAttachments>(0x8120, 3),
        // row<IFeature8123ForceFeedback, Feature8123ForceFeedback>(0x8123, 3),
        // row<IFeature8127DualClutch, Feature8127DualClutch>(0x8127, 3),
        // row<IFeature812cWheelCenterPosition, Feature812cWheelCenterPosition>(0x812C, 3),
        // row<IFeature8130DisplayGameData, Feature8130DisplayGameData>(0x8130, 3),
        // row<IFeature8131CenterSpring, Feature8131CenterSpring>(0x8131, 3),
        // row<IFeature8133GlobalDamping, Feature8133GlobalDamping>(0x8133, 3),
        // row<IFeature8132AxisMapping, Feature8132AxisMapping>(0x8132, 3),
        // row<IFeature8134BrakeForce, Feature8134BrakeForce>(0x8134, 3),
        // row<IFeature8135PedalStatus, Feature8135PedalStatus>(0x8135, 3),
        // row<IFeature8136TorqueLimit, Feature8136TorqueLimit>(0x8136, 3),
        // row<IFeature8137ConfigurationProfiles, Feature8137ConfigurationProfiles>(0x8137, 3),
        // row<IFeature8138OperatingRange, Feature8138OperatingRange>(0x8138, 3),
        // row<IFeature8139Fluxforce, Feature8139Fluxforce>(0x8139, 3),
        // row<IFeature8300Sidetone, Feature8300Sidetone>(0x8300, 3),
        // row<IFeature8305BassTone, Feature8305BassTone>(0x8305, 3),
        // row<IFeature8310Equalizer, Feature8310Equalizer>(0x8310, 3),
        // row<IFeature8320JackDetection, Feature8320JackDetection>(0x8320, 3),
        // row<IFeature8330MicrophonePolarPattern, Feature8330MicrophonePolarPattern>(0x8330, 3),
        // row<IFeature8350MicrophoneBlendAdjust, Feature8350MicrophoneBlendAdjust>(0x8350, 3),
        // row<IFeature8360MicrophoneHeadphoneAdjust, Feature8360MicrophoneHeadphoneAdjust>(0x8360,
        // 3),
        // row<IFeature8370MicrophoneGainAdjust, Feature8370MicrophoneGainAdjust>(0x8370, 3),
        // row<IFeature9001TestPMW3816, Feature9001TestPMW3816>(0x9001, 3),
        // row<IFeature1A00PresenterControl, Feature1A00PresenterControl>(0x1A00, 3),
        // row<IFeature40A3FnInversion, Feature40A3FnInversion>(0x40A3, 3),
        // row<IFeature1805OOBState, Feature1805OOBState>(0x1805, 3),
        // row<IFeature1A013DSensor, Feature1A013DSensor>(0x1A01, 3),
        // row<IFeature1816BleArcPrepairing, Feature1816BleArcPrepairing>(0x1816, 3),
        // Protocol kind 4 (Arbalest).
        // row<IFeature0002EngTest, Feature0002EngTest>(0x0002, 4),
        // row<IFeature0003ArbPPBridge, Feature0003ArbPPBridge>(0x0003, 4),
        // row<IFeature0100DeviceInfo, Feature0100DeviceInfo>(0x0100, 4),
        // row<IFeature0101DeviceName, Feature0101DeviceName>(0x0101, 4),
        // row<IFeature0103Memfault, Feature0103Memfault>(0x0103, 4),
        // row<IFeature0104BatterySOC, Feature0104BatterySOC>(0x0104, 4),
        // row<IFeature0305BtHostInfo, Feature0305BtHostInfo>(0x0305, 4),
        // row<IFeature0309SwiftlanePairing, Feature0309SwiftlanePairing>(0x0309, 4),
        // row<IFeature030ABTGamingMode, Feature030ABTGamingMode>(0x030A, 4),
        // row<IFeature0631OndraDoNotDisturb, Feature0631OndraDoNotDisturb>(0x0631, 4),
        // row<IFeature0700ShaprMolding, Feature0700ShaprMolding>(0x0700, 4),
        // row<IFeature0701ROZodaTapControl, Feature0701ROZodaTapControl>(0x0701, 4),
        row<IFeature0000Root, Feature0000ArbalestRoot>(0x0000, 4),
        row<IFeature0001FeatureSet, Feature0001ArbalestFeatureSet>(0x0001, 4),
        // Protocol kind 5 (VLP).
        row<IFeature0102Root, Feature0102Root>(0x0102, 5),
        row<IFeature0103FeatureSet, Feature0103FeatureSet>(0x0103, 5),
    };
    // clang-format on
    for (const auto& r : table) {
        Feature::register_creator(r.type, r.feature_id, r.creator, r.protocol_kind);
    }
    return true;
}

[[maybe_unused]] const bool registered = register_feature_classes();

} // namespace

} // namespace portix
