// The link field's state: what is typed, and whether the last attempt was refused.
#pragma once

#include "app/ui/fields/input_field.hpp"

namespace morv::ui {

struct LinkField {
    InputField field{"Paste or type a link…"};
    bool invalid = false;
};

}  // namespace morv::ui
