#pragma once

#include <array>
#include <cstdint>

namespace vsm {

// The seven measurement kinds the option registers with the host.
struct MeasurementKind {
    int index;          // 1..7: the sequence command kind, into the handle tables
    std::int32_t code;  // passed to RegisterMeasurement
    const char* group;
    const char* toolbarText;
};

inline constexpr std::array<MeasurementKind, 7> kMeasurementKinds{{
    {1, 1, "/VSM", "Adv. Measure"},
    {2, 3, "/VSM", "New Datafile"},
    {3, 5, "/VSM", "Datafile Comment"},
    {4, 7, "/VSM", "Center Sample"},
    {5, 9, "/VSM", "Moment vs. Field"},
    {6, 11, "/VSM", "Moment vs. Temp."},
    {7, 13, "/VSM", "FORC Acquisition"},
}};

// Windows the option's menu items open.
enum class MenuAction {
    InstallWizard,
    ManualLocate,
    Measure,
    MvsFieldInteractive,
    MvsTempInteractive,
    CenterSample,
    DatafileComment,
    StatusLog,
    ErrorCount,
    About,
    StatusCalculator,
    ForcStatus,
    ForcDiagram,
};

enum class MenuPresence { Always, DebugMode, Forc };

struct MenuItem {
    const char* text;
    MenuPresence presence;
    MenuAction action;
};

// In table order: Install adds the always-present items first (in this order),
// the FORC items after registering the kinds; the settings reader adds the
// two debug items.
inline constexpr std::array<MenuItem, 13> kMenuItems{{
    {"&Sample,VSM &Install/Remove...", MenuPresence::Always, MenuAction::InstallWizard},
    {"&Sample,VSM &Manual Locate...", MenuPresence::Always, MenuAction::ManualLocate},
    {"&Measure,VSM &Measure...", MenuPresence::Always, MenuAction::Measure},
    {"&Measure,VSM Moment vs &Field...", MenuPresence::DebugMode, MenuAction::MvsFieldInteractive},
    {"&Measure,VSM &Moment vs &Temp...", MenuPresence::DebugMode, MenuAction::MvsTempInteractive},
    {"&Measure,VSM &Center Sample...", MenuPresence::Always, MenuAction::CenterSample},
    {"&Measure,VSM &Datafile Comment...", MenuPresence::Always, MenuAction::DatafileComment},
    {"&View,&VSM Status Log", MenuPresence::Always, MenuAction::StatusLog},
    {"&View,VSM &Error Count", MenuPresence::Always, MenuAction::ErrorCount},
    {"&Help,About &VSM", MenuPresence::Always, MenuAction::About},
    {"&Utilities,&VSM Status Calculator", MenuPresence::Always, MenuAction::StatusCalculator},
    {"&View,&FORC Status", MenuPresence::Forc, MenuAction::ForcStatus},
    {"&View,FORC &Diagram", MenuPresence::Forc, MenuAction::ForcDiagram},
}};

}  // namespace vsm
