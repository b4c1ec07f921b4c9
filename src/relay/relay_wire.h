#pragma once

#include <QByteArray>
#include <QString>

#include "core/sensor_frame.h"

namespace co2 {

// The relay's wire format, shared with every other instance on the network,
// older ones included: no message has a length field or a terminator of its
// own beyond what is written here, so every byte counts.
//   frame        server -> client  the 8 plain frame bytes, then 0D 0A
//   label reply  server -> client  "[[", the label as UTF-8, "]]"
//   label query  client -> server  exactly "[[Q]]"
namespace relay_wire {

inline constexpr qsizetype FrameMessageBytes = 10;
inline constexpr char LabelOpen[] = "[[";
inline constexpr char LabelClose[] = "]]";

QByteArray FrameMessage(const SensorFrame& plain);
QByteArray LabelReply(const QString& label);
QByteArray LabelQuery();

// True when the first 10 bytes at `data` end like a frame message: the
// sensor's terminator 0D 00 00 00 after the four value bytes, then CR LF.
bool LooksLikeFrameMessage(const char* data);

}  // namespace relay_wire
}  // namespace co2
