// What every benchmark program of bench/ shares: a figure measured over the
// repetitions, and the one command-line option they take.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace ffbbench {

// The same figure over the repetitions.
class Series {
public:
    void add(double value) { values_.push_back(value); }
    double median() const {
        auto sorted = values_;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        if (n == 0) {
            return 0;
        }
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    // "median (min-max)" with `decimals` places.
    std::string text(int decimals) const {
        if (values_.empty()) {
            return "-";
        }
        const auto [low, high] = std::minmax_element(values_.begin(), values_.end());
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%.*f (%.*f-%.*f)", decimals, median(), decimals, *low,
                      decimals, *high);
        return buffer;
    }

private:
    std::vector<double> values_;
};

// Reads --benchmark_repetitions=N (or "--benchmark_repetitions N"); anything
// else is refused rather than silently ignored.
inline bool parse_arguments(int argc, char** argv, int& repetitions) {
    constexpr const char* flag = "--benchmark_repetitions";
    const std::size_t flag_length = std::strlen(flag);
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = nullptr;
        if (std::strcmp(arg, flag) == 0 && i + 1 < argc) {
            value = argv[++i];
        } else if (std::strncmp(arg, flag, flag_length) == 0 && arg[flag_length] == '=') {
            value = arg + flag_length + 1;
        } else {
            return false;
        }
        char* end = nullptr;
        const long n = std::strtol(value, &end, 10);
        if (end == value || *end != '\0' || n < 1 || n > 1000) {
            return false;
        }
        repetitions = static_cast<int>(n);
    }
    return true;
}

} // namespace ffbbench
