#pragma once

#include <cstddef>
#include <string>

namespace portix {

// Whether the elements of an XML text nest at most `limit` deep. rapidxml
// recurses once per level, so a file of ours that someone made deeply nested
// would overflow the stack: check before parsing.
bool xml_nesting_within(const std::string& text, std::size_t limit);

} // namespace portix
