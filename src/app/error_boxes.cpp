/*
 * Shows each error box through showGuarded, which keeps one flag per kind of box raised for as
 * long as ShowMessage runs. A request that comes out of the box's own nested event loop finds the
 * flag up and is dropped, not queued. Boxes of different kinds do not block each other.
 */
#include "app/error_boxes.h"

#include "core/messages.h"
#include "app/work_area.h"
#include "core/reading_state.h"

namespace co2 {

namespace {

// Clears a guard however the box ends, an exception from inside its nested
// event loop included; otherwise that box could never be shown again.
class GuardScope {
public:
    explicit GuardScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~GuardScope() { m_flag = false; }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

private:
    bool& m_flag;
};

}  // namespace

void ErrorBoxes::showGuarded(bool& showing, const Message& message, QWidget* owner)
{
    if (showing)
        return;
    // Has to come after the test, because it raises the flag. It writes to the flag again when the
    // box ends, so this object must outlive its boxes.
    const GuardScope guard(showing);
    ShowMessage(m_boxes, message, owner);
}

void ErrorBoxes::ShowSensorNotFound(QWidget* owner, const QString& extraLine)
{
    Message message = SensorNotFoundMessage(m_locale);
    if (!extraLine.isEmpty())
        message.text += QStringLiteral("\r\n") + extraLine;
    showGuarded(m_sensorNotFoundShowing, message, owner);
}

void ErrorBoxes::ShowTcpClientOpenError(QWidget* owner)
{
    showGuarded(m_tcpClientErrorShowing, TcpClientOpenErrorMessage(m_locale), owner);
}

void ErrorBoxes::ShowTcpServerOpenError(QWidget* owner)
{
    showGuarded(m_tcpServerErrorShowing, TcpServerOpenErrorMessage(m_locale), owner);
}

void ErrorBoxes::ShowUnsupportedFirmware(ReadingState& reading, const QString& deviceLabel)
{
    // Cleared before the box opens, so that an alarm raised by frames arriving during the box is
    // kept and not wiped when it closes.
    reading.FirmwareAlarm = false;
    showGuarded(m_firmwareShowing, UnsupportedFirmwareMessage(deviceLabel, m_locale),
                MainWindow());
}

}  // namespace co2
