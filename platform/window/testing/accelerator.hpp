// Test-only: GTK's own reading of an accelerator, so that the program's key mapping can be
// checked against the toolkit without the checking code including GTK.
#pragma once

#include <cstdint>
#include <string>

namespace morv::window::testing {

struct AcceleratorKeys {
    std::uint32_t keyval = 0;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool super = false;
    bool other_modifiers = false;  // any further mask bit (never set going in)
    friend bool operator==(const AcceleratorKeys&, const AcceleratorKeys&) = default;
};

struct AcceleratorRoundTrip {
    std::string name;        // gtk_accelerator_name of the keys, e.g. "<Shift><Control>s"
    AcceleratorKeys parsed;  // gtk_accelerator_parse of that name (keyval 0 when it failed)
};

AcceleratorRoundTrip accelerator_round_trip(const AcceleratorKeys& keys);

}  // namespace morv::window::testing
