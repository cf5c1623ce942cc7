// Return and Shift+Return: splitting the block or item at the caret, ending a list from an empty
// item, moving down a table, and hard line breaks inside a field. lift_item also serves
// Backspace at the start of an item. Every operation works on the engine's selection and records
// into the running command's PendingEdit; the commands record afterwards.
#pragma once

#include "core/engine/delta.hpp"
#include "core/model/text_point.hpp"

namespace morv {

class EditState;

// The whole of Return: deletes a selection first (except inside one table), then splits.
void split_block(EditState& engine, PendingEdit& edit);
// The whole of Shift+Return (Return in a plain-text document).
void insert_line_break(EditState& engine, PendingEdit& edit);
// Splits a paragraph or heading at the point; the caret goes to the start of the second half.
// At offset 0 of a non-empty heading an empty paragraph goes above it and the caret stays.
void split_text_block(EditState& engine, PendingEdit& edit, const TextPoint& point);
// Splits a non-empty item at the point into two items of its depth.
void split_item(EditState& engine, PendingEdit& edit, const TextPoint& point);
// Takes the item at the point out of its block: a nested list item goes one level up; otherwise
// the item becomes a paragraph, splitting the block around it.
void lift_item(EditState& engine, PendingEdit& edit, const TextPoint& point);
// The caret to the end of the cell below the focus cell; nothing in the last row.
void move_to_cell_below(EditState& engine);

}  // namespace morv
