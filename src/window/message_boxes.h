#pragma once

#include <QPointer>
#include <QWidget>

#include "core/message_box_service.h"
#include "window/work_area.h"

namespace co2 {

// Real modal boxes. A box is centred over its owner's outer frame (the
// default owner when none is given) and kept in the work area of the owner's
// monitor; without either it is centred on the screen.
// Buttons stand in the order Yes, No, OK on every desktop; OK is the default
// when present, else Yes; Escape presses No when present, else OK; the
// title-bar close returns ResultClosed.
class MessageBoxes final : public MessageBoxService {
public:
    explicit MessageBoxes(const MonitorLayout& layout = SystemMonitorLayout()) : m_layout(layout) {}

    int ShowMessageBox(const QString& text, MessageKind kind, unsigned buttons, int helpContext,
                       QWidget* owner) override;
    // Window-modal over its owner, without a nested event loop.
    std::unique_ptr<OpenedMessageBox> OpenMessageBox(const QString& text, MessageKind kind, unsigned buttons,
                                                     int helpContext, QWidget* owner,
                                                     std::function<void(int)> finished) override;

    // The window a box without an owner stands over; held weakly.
    void setDefaultOwner(QWidget* owner) { m_defaultOwner = owner; }

private:
    QWidget* ownerOrDefault(QWidget* owner) const { return owner ? owner : m_defaultOwner.data(); }

    const MonitorLayout& m_layout;
    QPointer<QWidget> m_defaultOwner;
};

}  // namespace co2
