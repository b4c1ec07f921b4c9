#pragma once

#include <QSize>

namespace co2 {

// The client size that keeps the display's proportion 823 : 336 after a
// resize. A changed width decides the height; else a changed height decides
// the width; else nothing changes. The result stays within `largest` (the
// client area the work area leaves), still in proportion, and is never
// empty. Computed in 64 bits: sizes come from a file a user can edit.
QSize FitAspectSize(QSize client, QSize fitted, QSize largest);

}  // namespace co2
