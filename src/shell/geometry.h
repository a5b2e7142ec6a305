#pragma once

// Geometry values shared by the window shell and the page bridge. Physical
// values are device pixels; logical values are physical divided by the
// display's scale factor.

#include <cmath>
#include <cstdint>
#include <string>

namespace orvelin::shell {

struct PhysicalPosition {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

struct LogicalPosition {
    double x = 0;
    double y = 0;
    bool operator==(const LogicalPosition&) const = default;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
    bool operator==(const LogicalSize&) const = default;
};

// The pointer, in physical pixels of the desktop (fractional).
struct PointerPosition {
    double x = 0;
    double y = 0;
    bool operator==(const PointerPosition&) const = default;
};

struct PhysicalRect {
    PhysicalPosition position;
    PhysicalSize size;
    bool operator==(const PhysicalRect&) const = default;
};

struct Monitor {
    std::string name;
    PhysicalSize size;
    PhysicalPosition position;
    PhysicalRect work_area;
    double scale_factor = 1;
    bool operator==(const Monitor&) const = default;
};

enum class Theme { Light, Dark };

inline const char* theme_name(Theme theme) { return theme == Theme::Dark ? "dark" : "light"; }

// Logical to physical: multiply by the scale factor, round to nearest.
inline int32_t to_physical(double logical, double scale) {
    return static_cast<int32_t>(std::lround(logical * scale));
}
inline uint32_t to_physical_size(double logical, double scale) {
    double v = std::round(logical * scale);
    return v <= 0 ? 0u : static_cast<uint32_t>(v);
}

}  // namespace orvelin::shell
