#include "session/error_boxes.h"

#include "core/messages.h"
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

ErrorBoxes::ErrorBoxes(MessageBoxService& boxes, const UserLocale& locale) : m_boxes(boxes), m_locale(locale)
{}

// The open boxes close with their holders, so no answer reaches a guard
// that is gone.
ErrorBoxes::~ErrorBoxes() = default;

void ErrorBoxes::showGuarded(bool& showing, const Message& message, QWidget* owner)
{
    if (showing)
        return;
    const GuardScope guard(showing);
    ShowMessage(m_boxes, message, owner);
}

void ErrorBoxes::openGuarded(OpenGuard& guard, const Message& message, QWidget* owner)
{
    // Still failing: the box, shown or not, is about this failure now.
    guard.inputOpenedSince = false;
    if (guard.showing)
        return;
    guard.showing = true;
    // The answer may come before OpenMessageBox returns (a service that
    // waits for it); the holder of an answered box is not kept.
    const auto answered = std::make_shared<bool>(false);
    std::unique_ptr<OpenedMessageBox> box;
    try {
        box = m_boxes.OpenMessageBox(message.text, message.kind, message.buttons, 0, owner, [&guard, answered](int) {
            *answered = true;
            guard.showing = false;
            guard.answered = true;
        });
    } catch (...) {
        guard.showing = false;  // a box that failed to open must not block the next one
        throw;
    }
    // An answered box deletes itself; its holder is dropped at the next
    // request, never inside the box's own answer.
    guard.box = *answered ? nullptr : std::move(box);
}

void ErrorBoxes::close(OpenGuard& guard)
{
    guard.box.reset();
    guard.showing = false;
    guard.answered = false;
    guard.inputOpenedSince = false;
}

void ErrorBoxes::setSensorMissing(bool missing)
{
    if (m_sensorMissing == missing)
        return;
    m_sensorMissing = missing;
    if (m_sensorMissingChanged)
        m_sensorMissingChanged();
}

void ErrorBoxes::ShowSensorNotFound(QWidget* owner, const QString& extraLine)
{
    setSensorMissing(true);
    // The box takes the focus: once told, the user is not asked again every
    // few seconds while the sensor stays away.
    if (m_sensorNotFound.answered) {
        m_sensorNotFound.inputOpenedSince = false;
        return;
    }
    Message message = SensorNotFoundMessage(m_locale);
    if (!extraLine.isEmpty())
        message.text += QStringLiteral("\r\n") + extraLine;
    message.text += QStringLiteral("\r\n") + SensorNotFoundHelp(m_locale);
    openGuarded(m_sensorNotFound, message, owner);
}

void ErrorBoxes::ShowTcpClientOpenError(QWidget* owner, const QString& detailLine)
{
    Message message = TcpClientOpenErrorMessage(m_locale);
    if (!detailLine.isEmpty())
        message.text += QStringLiteral("\r\n") + detailLine;
    openGuarded(m_tcpClientError, message, owner);
}

void ErrorBoxes::ShowTcpServerOpenError(QWidget* owner)
{
    openGuarded(m_tcpServerError, TcpServerOpenErrorMessage(m_locale), owner);
}

void ErrorBoxes::ShowUnsupportedFirmware(ReadingState& reading, const QString& deviceLabel, QWidget* owner)
{
    reading.FirmwareAlarm = false;
    showGuarded(m_firmwareShowing, UnsupportedFirmwareMessage(deviceLabel, m_locale), owner);
}

void ErrorBoxes::InputOpened()
{
    m_sensorNotFound.inputOpenedSince = true;
    m_tcpClientError.inputOpenedSince = true;
}

void ErrorBoxes::CloseInputErrors()
{
    if (m_tcpClientError.inputOpenedSince)
        close(m_tcpClientError);
    if (m_sensorNotFound.inputOpenedSince) {
        close(m_sensorNotFound);
        setSensorMissing(false);
    }
}

}  // namespace co2
