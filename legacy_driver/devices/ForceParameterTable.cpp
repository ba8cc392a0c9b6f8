/*
 * Holds one constant row for each force-parameter selector and finds the row a device kind may
 * use. Each row joins a CDeviceProperties getter and setter with the largest value a caller may
 * set and the value reported when there are no properties. The setters for selectors 0 to 2 call
 * Recompute right after they store the value. Selectors 258 and 259 read a uint8_t and widen it,
 * and on write they keep only the low byte, so 0x1FF is stored as 0xFF. FindForceParameter scans
 * the rows in order.
 */
#include "legacy_driver/devices/ForceParameterTable.hpp"

#include <limits>

namespace {

using Kinds = ForceParameterRow::Kinds;
using P = CDeviceProperties;

// Any uint32_t is at most this value, so rows carrying it accept every value.
constexpr uint32_t kNoLimit = std::numeric_limits<uint32_t>::max();

// The strengths feed the derived gains, which are recomputed at once.
constexpr ForceParameterRow kRows[] = {
    {0, Kinds::All, P::kStrengthLimit, [](const P& p) { return p.GetStrength(); },
     [](P& p, uint32_t v) {
         p.SetStrength(v);
         p.Recompute();
     },
     P::kFullScale},
    {1, Kinds::All, P::kStrengthLimit, [](const P& p) { return p.GetSpringStrength(); },
     [](P& p, uint32_t v) {
         p.SetSpringStrength(v);
         p.Recompute();
     },
     P::kFullScale},
    {2, Kinds::All, P::kStrengthLimit, [](const P& p) { return p.GetDamperStrength(); },
     [](P& p, uint32_t v) {
         p.SetDamperStrength(v);
         p.Recompute();
     },
     P::kFullScale},
    {3, Kinds::NotRumble, P::kStrengthLimit, [](const P& p) { return p.GetCentringStrength(); },
     [](P& p, uint32_t v) { p.SetCentringStrength(v); }, P::kFullScale},
    {4, Kinds::All, kNoLimit, [](const P& p) { return p.GetEnabled(); },
     [](P& p, uint32_t v) { p.SetEnabled(v); }, 0},
    {6, Kinds::NotRumble, kNoLimit, [](const P& p) { return p.GetCentringEnabled(); },
     [](P& p, uint32_t v) { p.SetCentringEnabled(v); }, 1},
    {256, Kinds::RumbleOnly, kNoLimit, [](const P& p) { return p.GetRumbleMixMode(); },
     [](P& p, uint32_t v) { p.SetRumbleMixMode(v); }, 0},
    {257, Kinds::RumbleOnly, kNoLimit, [](const P& p) { return p.GetRumbleMixThreshold(); },
     [](P& p, uint32_t v) { p.SetRumbleMixThreshold(v); }, P::kDefaultRumbleMixThreshold},
    {258, Kinds::RumbleOnly, kNoLimit,
     [](const P& p) { return uint32_t{p.GetRumbleSpringBias0()}; },
     [](P& p, uint32_t v) { p.SetRumbleSpringBias0(static_cast<uint8_t>(v)); }, 0},
    {259, Kinds::RumbleOnly, kNoLimit,
     [](const P& p) { return uint32_t{p.GetRumbleSpringBias1()}; },
     [](P& p, uint32_t v) { p.SetRumbleSpringBias1(static_cast<uint8_t>(v)); }, 0},
    {260, Kinds::RumbleOnly, kNoLimit, [](const P& p) { return p.GetRumbleSpringInvert(); },
     [](P& p, uint32_t v) { p.SetRumbleSpringInvert(v); }, 0},
    {261, Kinds::RumbleOnly, kNoLimit, [](const P& p) { return p.GetRumbleSpringSwap(); },
     [](P& p, uint32_t v) { p.SetRumbleSpringSwap(v); }, 0},
};

} // namespace

const ForceParameterRow* FindForceParameter(uint32_t selector, bool rumble) {
    // The first row with the selector decides the result. A selector that exists but is not taken
    // by this kind also gives null. For example, selector 256 on a non-rumble device has kinds
    // RumbleOnly, and (true == false) fails. Selector 3 on a rumble device fails the same way.
    for (const ForceParameterRow& row : kRows)
        if (row.selector == selector)
            return row.TakenBy(rumble) ? &row : nullptr;
    // No row carries this selector.
    return nullptr;
}
