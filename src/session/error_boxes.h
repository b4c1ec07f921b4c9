#pragma once

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace co2 {

class MessageBoxService;
class OpenedMessageBox;
struct Message;
class UserLocale;
struct ReadingState;

// The four error boxes that start-up, restarts and the option dialog can ask
// for again while one is open. Each has a guard that drops such a second
// request, so the user never gets a stack of identical boxes.
//
// The three boxes of opening the input and output are shown without waiting
// for the answer: the program must go on reopening while nobody is there to
// answer, or a sensor back after a short unplug would never be read again.
// The guard is up from the request until the box has gone.
class ErrorBoxes {
public:
    ErrorBoxes(MessageBoxService& boxes, const UserLocale& locale);
    ~ErrorBoxes();
    ErrorBoxes(const ErrorBoxes&) = delete;
    ErrorBoxes& operator=(const ErrorBoxes&) = delete;

    // extraLine, when given, is added as one more line after the text (the
    // reason the sensor could not be opened, e.g. missing permission); a
    // line of help ends the box. Once per outage: after the user has closed
    // it, the reopening goes on without it until readings have flowed.
    void ShowSensorNotFound(QWidget* owner, const QString& extraLine = {});
    // From the first "not found" of an outage until readings flow.
    bool sensorMissing() const { return m_sensorMissing; }
    // Called whenever sensorMissing() changes: what shows it (the line under
    // "Waiting...") is drawn again then, not at the next data time-out.
    void setSensorMissingHandler(std::function<void()> handler) { m_sensorMissingChanged = std::move(handler); }
    // detailLine, when given, is added as a second line: where the connect
    // went and why it failed.
    void ShowTcpClientOpenError(QWidget* owner, const QString& detailLine = {});
    void ShowTcpServerOpenError(QWidget* owner);
    // Clears FirmwareAlarm even when the box is already showing, so the alarm
    // stays down until the frame processor raises it anew. Waits for its
    // answer.
    void ShowUnsupportedFirmware(ReadingState& reading, const QString& deviceLabel, QWidget* owner);

    // An input has been opened (a sensor, a relay connection): readings
    // from now on come from it, not from the one the boxes are about.
    void InputOpened();
    // Readings flow again: the boxes saying the input could not be opened
    // are out of date and go by themselves, once an input has been opened
    // since they were asked for. A reading from before, or one the old input
    // still had on its way, leaves them up.
    void CloseInputErrors();

private:
    struct OpenGuard {
        bool showing = false;
        bool answered = false;          // the user closed it since the input last worked
        bool inputOpenedSince = false;  // an input opened after the last request
        std::unique_ptr<OpenedMessageBox> box;
    };
    void openGuarded(OpenGuard& guard, const Message& message, QWidget* owner);
    static void close(OpenGuard& guard);
    void setSensorMissing(bool missing);
    void showGuarded(bool& showing, const Message& message, QWidget* owner);

    MessageBoxService& m_boxes;
    const UserLocale& m_locale;
    OpenGuard m_sensorNotFound;
    OpenGuard m_tcpClientError;
    OpenGuard m_tcpServerError;
    bool m_firmwareShowing = false;
    bool m_sensorMissing = false;
    std::function<void()> m_sensorMissingChanged;
};

}  // namespace co2
