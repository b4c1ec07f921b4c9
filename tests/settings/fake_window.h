#pragma once

#include <QRect>
#include <QStringList>
#include <algorithm>

#include "settings/placed_window.h"
#include "settings/settings_file.h"

namespace co2::test {

// A window on one screen whose work area is 1920 x 1040 at the origin; it
// fits places the way the GUI does, and logs each call in order.
class FakeWindow final : public PlacedWindow {
public:
    explicit FakeWindow(QRect frame) : frame(frame) {}

    QRect outerFrame() const override { return frame; }
    void setOuterSize(int width, int height) override
    {
        calls << QStringLiteral("size %1x%2").arg(width).arg(height);
        frame.setSize({width, height});
    }
    void fitToWorkArea(int& top, int& left) override
    {
        calls << QStringLiteral("fit %1,%2").arg(top).arg(left);
        if (top == NeverPlaced || left == NeverPlaced) {
            top = (workArea.height() - frame.height()) / 2 + workArea.top();
            left = (workArea.width() - frame.width()) / 2 + workArea.left();
        }
        left = std::max(left, workArea.left());
        top = std::min(top, workArea.bottom() + 1 - frame.height());
        left = std::min(left, workArea.right() + 1 - frame.width());
        top = std::max(top, workArea.top());
    }
    void setTop(int top) override
    {
        calls << QStringLiteral("top %1").arg(top);
        frame.moveTop(top);
    }
    void setLeft(int left) override
    {
        calls << QStringLiteral("left %1").arg(left);
        frame.moveLeft(left);
    }

    QRect frame;
    QRect workArea{0, 0, 1920, 1040};
    QStringList calls;
};

}  // namespace co2::test
