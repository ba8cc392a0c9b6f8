#pragma once

namespace Norv::Portix {

// The wheel display's layouts, in the order of their escape sub-commands and
// messages.
enum class DisplayLayout { A, B, C, D, E, F, G, H, I, J };

inline constexpr int DisplayLayoutCount = 10;

} // namespace Norv::Portix
