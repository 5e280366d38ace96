#pragma once
// The program's colours by name, without widgets: the logic side (the version notice's colour) and the look
// (shell/look.h) take them from here, so each colour is written once.

namespace colours {

inline constexpr const char *kBackground = "#d9d9d9";   // every window's background
inline constexpr const char *kAccent = "#40729c";       // the accent: headings, links, the version notice
inline constexpr const char *kFooterText = "#333333";   // the main window's footer
inline constexpr const char *kDarkField = "#3e4451";    // the review tables' field
inline constexpr const char *kDisabledText = "#a3a3a3"; // text of a widget that cannot be used
inline constexpr const char *kError = "#ff0000";        // the version notice when the check failed
inline constexpr const char *kAccentDark = "#2f5575";   // the review windows' total button: border, pressed
inline constexpr const char *kAccentDarker = "#1d3a52"; // the total button's border while it has the focus
inline constexpr const char *kMenuSelected = "#c4c4c4"; // the menu bar's item under the pointer
inline constexpr const char *kBorder = "#b0b0b0";       // buttons' and table headers' borders

} // namespace colours
