#pragma once
// Runtime strings kept on the books: an entry-point table whose string
// functions make, read and delete strings in a registry, so a test can tell
// that every string was deleted exactly once and never read after deletion.
// Deleted strings are kept until reset(), so a late use is a recorded
// fault, not a read of freed memory. The table has no activation entry points.
#include "Windows/winrt/WinRTEntryPoints.hpp"

#include <string>
#include <vector>

namespace ffbtest::winrt {

class FakeStrings {
public:
    // The table over the registry.
    static const portix::WinRTEntryPoints& entries();

    // Forgets every string and fault (start of a test).
    static void reset();
    // Strings made and not deleted yet.
    static int live();
    // Misuses: double deletion, deletion or reading of an unknown or
    // deleted handle.
    static std::vector<std::string> faults();
    // Whether the handle was made here and is not deleted.
    static bool alive(HSTRING handle);
};

} // namespace ffbtest::winrt
