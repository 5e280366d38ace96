#pragma once
// The look's colours as the tests expect to see them painted, written here apart from the program's own names so
// that a changed colour in the program shows as a failure.

#include <QColor>

namespace test_colours {

inline const QColor kAccent(0x40, 0x72, 0x9c);    // headings, links, the version notice
inline const QColor kDarkField(0x3e, 0x44, 0x51); // the review tables' field
inline const QColor kError(0xff, 0x00, 0x00);     // the version notice when the check failed

} // namespace test_colours
