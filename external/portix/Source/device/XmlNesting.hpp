#pragma once

#include <cstddef>
#include <string_view>

namespace portix {

// Whether the elements of an XML text nest at most `limit` deep. rapidxml
// recurses once per level, so a file of ours that someone made deeply nested
// would overflow the stack: check before parsing. `text` is exactly what is
// handed to rapidxml's parse<0> (it ends at its first zero byte, as rapidxml
// reads it). Text that rapidxml would refuse is answered false as well.
bool xml_nesting_within(std::string_view text, std::size_t limit);

} // namespace portix
