// The documents and theme files of the preview windows, byte for byte.
#pragma once

#include <array>
#include <string_view>

namespace morv::diagnostics::preview {

// m10, "Field notes": a level-1 heading, a paragraph whose first sentence is 44 bytes, the
// level-2 heading "A quieter way to work", a bullet list of two items and a closing paragraph.
// 316 bytes.
inline constexpr std::string_view M10_FIELD_NOTES = R"(# Field notes on attention

Attention is easier to keep than to recover. A single glance at a notification can cost a quarter of an hour.

## A quieter way to work

- Close what you are not using.
- Keep one document in front of you.

Small habits add up: over one week they become long, quieter stretches of focus.
)";
inline constexpr std::size_t M10_FIRST_SENTENCE = 44;

// m12, "Field notes on attention": paragraphs, a block quote, two level-2 headings, the notes
// "journal" and "chrome" (two paragraphs) with their calls, and the uncalled note "draft".
// 1449 bytes.
inline constexpr std::string_view M12_ATTENTION = R"(# Field notes on attention

Attention is easier to keep than to recover. These notes collect what a week of paying attention to attention taught me, kept in a plain journal.[^journal]

Most interruptions are small. A badge on an icon, a sound from the next room, a half-remembered task: each one asks for a moment and takes far longer.

> The cost of a switch is not the switch itself but the climb back to where you were.

## What the week showed

Mornings held the longest stretches of focus. After lunch the stretches shortened, and by evening almost every task was broken into pieces of ten minutes or less.

The screen itself mattered. A bright, busy interface kept pulling the eye away from the text; a quiet one let the words stay in front.[^chrome]

## A quieter way to work

Close what you are not using, keep one document in front of you, and let the tools fade while you write. None of this is new, but writing it down made it easier to keep. The rest of these notes are the numbers from the journal, rounded and set out day by day, so that the following week can be compared with this one.

[^journal]: A paper notebook, one page a day, with the hour of every interruption.

[^chrome]: By chrome I mean everything around the text: toolbars, tabs, panels and badges.

    The less of it stays visible while typing, the longer the stretches of focus became.

[^draft]: An earlier draft of these notes, kept for comparison and never cited.
)";

// m13a, "Harbor survey: autumn field report": a level-1 heading, thirteen paragraphs, a block
// quote, three level-2 headings and a table of a header row and fourteen rows. 3878 bytes.
inline constexpr std::string_view M13A_HARBOR_REPORT = R"(# Harbor survey: autumn field report

The autumn survey covered the north channel, the east jetty and the old fish market quay over eleven working days. Weather held for nine of them; two mornings were lost to fog. On those mornings the team worked through the earlier notes instead and redrew the sketch of the inner bend from the readings already taken.

Depths were taken at every marked stop with the hand line and the echo sounder, and the two readings were compared on the spot. Where they differed by more than a hand's width the stop was measured again. In all, fourteen stops needed a second reading, most of them in the north channel where the bottom is soft and the line sinks into the mud before it settles.

The north channel has silted noticeably since the spring report. The shallowest readings sit along the inner bend, where the current slows as it meets the breakwater. If the trend continues, the marked fairway will need dredging within two seasons, and the pilots have already been asked to keep larger boats to the outer side of the bend.

> The channel is narrower than the chart says, and it is getting narrower every season.

## North channel and east jetty

At the east jetty the timber piles show fresh damage at the waterline. Three piles near the seaward end have lost most of their outer layer and should be inspected by a diver before winter. The landward piles are in fair condition, though the iron fittings along the deck have rusted through in several places and the handrail is loose near the steps.

The fish market quay is in better shape than expected. Its stone face is sound, and the drainage channels that were blocked in the spring have been cleared by the harbor staff. Water now runs off the quay within minutes of a heavy shower, where in spring it stood for most of a day.

Survey notes were written by hand at each stop and copied into this report the same evening, so that nothing rested on memory for longer than a day.

Photographs of every stop are filed with the notes. Each picture carries the stop's number, the time and the state of the tide when it was taken. The pictures are meant to be compared with the next survey's, taken from the same marks on the quay, so that slow changes show up clearly.

## Tides and boat time

The tide tables for the month were checked against the readings at the harbor gauge. They agreed to within a few centimetres on every day but one. Small differences are expected, since the gauge sits in the inner harbor and the tables are computed for the entrance.

On that day a strong westerly held the water in the harbor for most of the afternoon, and the gauge read higher than the tables for six hours.

Boat time was the main constraint. The survey boat was shared with the pilot service, and two stops had to be moved to the last week of the survey. Next season the boat should be booked for the whole survey before the pilot service sets its own schedule.

## Stops

The table below lists every stop with its depth at low water, the change since the spring survey and the state of the structure nearest to it.

Changes are given in centimetres; a negative value means the water is shallower than in spring.

| Stop | Depth (m) | Change (cm) | Structure |
| --- | ---: | ---: | --- |
| N-01 | 4.2 | -12 | Sound |
| N-02 | 3.9 | -18 | Sound |
| N-03 | 3.1 | -31 | Silted |
| N-04 | 2.8 | -40 | Silted |
| N-05 | 3.5 | -22 | Sound |
| E-01 | 5.0 | -4 | Pile damage |
| E-02 | 4.8 | -6 | Pile damage |
| E-03 | 4.6 | -3 | Sound |
| E-04 | 4.4 | -2 | Sound |
| Q-01 | 3.7 | -8 | Sound |
| Q-02 | 3.6 | -5 | Drains cleared |
| Q-03 | 3.8 | -7 | Sound |
| Q-04 | 3.9 | -1 | Sound |
| Q-05 | 4.0 | 0 | Sound |

The next survey is planned for late spring, when the channel has had a winter of storms and the dredging contract can be settled against fresh figures. The notes stay with the office.
)";

// m14, "Weekly notes": a heading, a paragraph with "Teh", a bullet list with "reciept" and a table
// of a header row and two rows. 298 bytes.
inline constexpr std::string_view M14_WEEKLY_NOTES = R"(# Weekly notes

Teh team met on Monday to plan the survey and agree on the order of the stops along the north channel, starting at first light.

- Send the reciept to the office
- Book the boat for next Thursday

| Day | Task |
| --- | --- |
| Monday | Planning |
| Thursday | Survey at the pier |
)";

// m15 trailing-escape, "Survey schedule": a heading and a three-column table of two rows, the
// last block of the document; the last cell is "Done". 134 bytes.
inline constexpr std::string_view M15_SURVEY_SCHEDULE = R"(# Survey schedule

| Stop | Task | Status |
| --- | --- | --- |
| North pier | Depth check | Planned |
| East jetty | Photos | Done |
)";

// m23, "Expense notes": a heading, a paragraph with "reciept" (bold) and "seperately", and a
// bullet list of three items. 211 bytes.
inline constexpr std::string_view M23_EXPENSE_NOTES = R"(# Expense notes

Keep the **reciept** for every purchase and file the travel costs seperately from the office costs.

- Train tickets to the harbor
- Lunch with the survey team
- Printing of the field maps (A3)
)";

// m22 scene 0: a dark theme over Quiet Dark with six colours of its own. 197 bytes.
inline constexpr std::string_view M22_HARBOR_DUSK_THEME = R"(schema = 1
name = "Harbor Dusk"
appearance = "dark"
inherits = "quiet_dark"

[palette]
paper = "#1f2630"
surface = "#27303b"
chrome = "#1a2029"
ink = "#e6e9ee"
muted = "#9aa5b4"
accent = "#e0a458"
)";

// m20 and m22: the named documents of the tab windows, in this order.
struct NamedDocument {
    std::string_view name;
    std::string_view text;
};
inline constexpr std::array<NamedDocument, 6> TAB_DOCUMENTS = {{
    {"quarterly-review.md", R"(# Quarterly Review — Q4

The fourth quarter closed with every milestone of the editor delivered, two of them a week late, and the team ready for the spring release.

## Highlights

- Multi-tab windows shipped to every user.
- Sessions restore every window and tab.
- Exports report to the tab that started them.

## Performance Targets

| Target | Goal | Measured |
| --- | --- | --- |
| Tab switch | 1 ms | 0.4 ms |
| Key to frame | 8 ms | 5 ms |
| Launch | 300 ms | 240 ms |

## Next Quarter

Spring brings the release, the documentation and a round of user interviews.
)"},
    {"architecture.md", R"(# Multi-Tab Architecture

Every tab owns its document, its history and its view; the window only chooses which one is shown.
)"},
    {"design-notes.md", R"(# Variant A Top Bar

The tab strip sits in the title bar and keeps its plus button in reach at every width.
)"},
    {"roadmap-2026.md", R"(# Roadmap 2026

- Tabs that move between windows without a reload.
- Sessions that restore every window as it was.
)"},
    {"changelog.md", R"(# Changelog

## Unreleased

- Tab reordering by drag.
- Detaching a tab into a window of its own.
)"},
    {"release-checklist.md", R"(# Release Checklist

- [x] Notes written
- [x] Builds signed
- [x] Session restore checked
)"},
}};

}  // namespace morv::diagnostics::preview
