/*
 * Maps each DirectInput effect type to the object a device creates for it. Each recipe gives a
 * type range, the condition family it applies to, a factory, the property whose address becomes
 * the effect's gain source, and whether the effect is given the simulation thread as owner.
 * FindEffectRecipe walks the table in order and returns the first row whose range covers the type
 * and whose family is None or the device's own. Families therefore only tell apart the spring and
 * damper rows.
 */
#include "legacy_driver/devices/EffectRecipes.hpp"

#include "legacy_driver/devices/kinds/CVRumbleDevice.hpp"
#include "legacy_driver/effects/CConstantEffect.hpp"
#include "legacy_driver/effects/CCustomEffect.hpp"
#include "legacy_driver/effects/CRampEffect.hpp"
#include "legacy_driver/effects/conditions/CHiResJoystickDamperEffect.hpp"
#include "legacy_driver/effects/conditions/CHiResJoystickSpringEffect.hpp"
#include "legacy_driver/effects/conditions/CHiResWheelDamperEffect.hpp"
#include "legacy_driver/effects/conditions/CHiResWheelSpringEffect.hpp"
#include "legacy_driver/effects/conditions/CIslindStyleDamperEffect.hpp"
#include "legacy_driver/effects/conditions/CIslindStyleSpringEffect.hpp"
#include "legacy_driver/effects/conditions/CLowResJoystickDamperEffect.hpp"
#include "legacy_driver/effects/conditions/CLowResJoystickSpringEffect.hpp"
#include "legacy_driver/effects/conditions/CRumbleDamperEffect.hpp"
#include "legacy_driver/effects/conditions/CRumbleSpringEffect.hpp"
#include "legacy_driver/effects/conditions/CSimulatedDamperEffect.hpp"
#include "legacy_driver/effects/conditions/CSimulatedSpringEffect.hpp"
#include "legacy_driver/effects/periodic/CSawDownEffect.hpp"
#include "legacy_driver/effects/periodic/CSawUpEffect.hpp"
#include "legacy_driver/effects/periodic/CSineEffect.hpp"
#include "legacy_driver/effects/periodic/CSquareEffect.hpp"
#include "legacy_driver/effects/periodic/CTriangleEffect.hpp"

#include <new>

namespace {

using F = ConditionFamily;
using P = CDeviceProperties;

template <typename Effect>
CEffect* Make(const CVForceDevice&) {
    // Nothrow allocation returns null on failure, and DownloadEffect turns that into
    // E_OUTOFMEMORY.
    return new (std::nothrow) Effect();
}

CEffect* MakeRumbleSpring(const CVForceDevice& device) {
    // A non-rumble device gets spring mode 0.
    const auto* rumble = dynamic_cast<const CVRumbleDevice*>(&device);
    return new (std::nothrow) CRumbleSpringEffect(rumble ? rumble->GetRumbleSpringMode() : 0);
}

constexpr uint32_t kSpring = 7;
// One damper class serves types 8, 9 and 10 alike.
constexpr uint32_t kFirstDamper = 8;
constexpr uint32_t kLastDamper = 10;

// For example, type 9 on a HiResWheel device skips the None rows and the other families and makes
// a CHiResWheelDamperEffect gaining from DamperGainAddress.
constexpr EffectRecipe kRecipes[] = {
    {0, 0, F::None, Make<CConstantEffect>, &P::EffectiveGainAddress, false},
    {1, 1, F::None, Make<CRampEffect>, &P::EffectiveGainAddress, false},
    {2, 2, F::None, Make<CSquareEffect>, &P::EffectiveGainAddress, false},
    {3, 3, F::None, Make<CSineEffect>, &P::EffectiveGainAddress, false},
    {4, 4, F::None, Make<CTriangleEffect>, &P::EffectiveGainAddress, false},
    {5, 5, F::None, Make<CSawUpEffect>, &P::EffectiveGainAddress, false},
    {6, 6, F::None, Make<CSawDownEffect>, &P::EffectiveGainAddress, false},
    {256, 256, F::None, Make<CCustomEffect>, &P::EffectiveGainAddress, false},

    {kSpring, kSpring, F::LowResJoystick, Make<CLowResJoystickSpringEffect>, &P::SpringGainAddress,
     true},
    {kFirstDamper, kLastDamper, F::LowResJoystick, Make<CLowResJoystickDamperEffect>,
     &P::DamperGainAddress, true},
    {kSpring, kSpring, F::HiResJoystick, Make<CHiResJoystickSpringEffect>, &P::SpringGainAddress,
     true},
    {kFirstDamper, kLastDamper, F::HiResJoystick, Make<CHiResJoystickDamperEffect>,
     &P::DamperGainAddress, true},
    {kSpring, kSpring, F::LowResWheel, Make<CSimulatedSpringEffect>, &P::SpringStrengthAddress,
     true},
    {kFirstDamper, kLastDamper, F::LowResWheel, Make<CSimulatedDamperEffect>,
     &P::DamperStrengthAddress, true},
    {kSpring, kSpring, F::HiResWheel, Make<CHiResWheelSpringEffect>, &P::SpringGainAddress, true},
    {kFirstDamper, kLastDamper, F::HiResWheel, Make<CHiResWheelDamperEffect>, &P::DamperGainAddress,
     true},
    {kSpring, kSpring, F::OstrandWheel, Make<CHiResWheelSpringEffect>, &P::SpringGainAddress, true},
    {kFirstDamper, kLastDamper, F::OstrandWheel, Make<CSimulatedDamperEffect>,
     &P::DamperStrengthAddress, true},
    // The flight controller's conditions travel in its combined report.
    {kSpring, kSpring, F::IslindStyle, Make<CIslindStyleSpringEffect>, &P::SpringGainAddress,
     false},
    {kFirstDamper, kLastDamper, F::IslindStyle, Make<CIslindStyleDamperEffect>,
     &P::DamperGainAddress, false},
    // Rumble conditions drive the motors at the overall gain.
    {kSpring, kSpring, F::Rumble, MakeRumbleSpring, &P::EffectiveGainAddress, true},
    {kFirstDamper, kLastDamper, F::Rumble, Make<CRumbleDamperEffect>, &P::EffectiveGainAddress,
     true},
};

} // namespace

const EffectRecipe* FindEffectRecipe(uint32_t type, ConditionFamily family) {
    // The first match wins. A condition type on family None matches no row, so the result is null.
    for (const EffectRecipe& recipe : kRecipes)
        if (type >= recipe.firstType && type <= recipe.lastType &&
            (recipe.family == F::None || recipe.family == family))
            return &recipe;
    return nullptr;
}
