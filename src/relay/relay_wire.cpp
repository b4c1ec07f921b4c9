#include "relay/relay_wire.h"

namespace co2::relay_wire {

QByteArray FrameMessage(const SensorFrame& plain)
{
    QByteArray message(reinterpret_cast<const char*>(plain.data()), qsizetype(plain.size()));
    message.append("\r\n", 2);
    return message;
}

QByteArray LabelReply(const QString& label)
{
    // UTF-8 stands for the 8-bit code page of the original peers.
    return QByteArray(LabelOpen) + label.toUtf8() + QByteArray(LabelClose);
}

QByteArray LabelQuery()
{
    return QByteArrayLiteral("[[Q]]");
}

bool LooksLikeFrameMessage(const char* data)
{
    return data[4] == '\x0D' && data[5] == 0 && data[6] == 0 && data[7] == 0 && data[8] == '\x0D' && data[9] == '\x0A';
}

}  // namespace co2::relay_wire
