#pragma once

#include <QString>

#include "core/messages.h"
#include "core/sensor_frame.h"

namespace co2 {

// What the sensor link needs from the session around it; all calls come on
// the GUI thread.
class SensorLinkHost {
public:
    virtual ~SensorLinkHost() = default;
    // The open input's name, "USB #1" ("USB #1*" with a correction); empty
    // while none is open. The session builds the caption from it.
    virtual void setInputName(const QString& name) = 0;
    virtual void setDeviceLabel(const QString& label) = 0;       // the session's one device label
    virtual void setXorTable(const XorTable& table) = 0;         // the frame processor's table
    virtual bool correctionActive() const = 0;                   // A != 1 or B != 0
    virtual void setUsbNumberList(const QString& crlfList) = 0;  // USB number choices
    virtual bool deviceCountMessagesOn() const = 0;              // Option.DevNumChgMsg
    // The count changed away from a non-zero value; noneLeft: to zero.
    virtual void tellSensorCount(const Message& message, bool noneLeft) = 0;
};

}  // namespace co2
