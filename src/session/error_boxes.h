#pragma once

#include <QString>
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
    // detailLine, when given, is added as a second line: where the connect
    // went and why it failed.
    void ShowTcpClientOpenError(QWidget* owner, const QString& detailLine = {});
    void ShowTcpServerOpenError(QWidget* owner);
    // Clears FirmwareAlarm even when the box is already showing, so the alarm
    // stays down until the frame processor raises it anew. Waits for its
    // answer.
    void ShowUnsupportedFirmware(ReadingState& reading, const QString& deviceLabel, QWidget* owner);

    // Readings flow again: the boxes saying the input could not be opened
    // are out of date and go by themselves.
    void CloseInputErrors();

private:
    struct OpenGuard {
        bool showing = false;
        bool answered = false;  // the user closed it since the input last worked
        std::unique_ptr<OpenedMessageBox> box;
    };
    void openGuarded(OpenGuard& guard, const Message& message, QWidget* owner);
    static void close(OpenGuard& guard);
    void showGuarded(bool& showing, const Message& message, QWidget* owner);

    MessageBoxService& m_boxes;
    const UserLocale& m_locale;
    OpenGuard m_sensorNotFound;
    OpenGuard m_tcpClientError;
    OpenGuard m_tcpServerError;
    bool m_firmwareShowing = false;
    bool m_sensorMissing = false;
};

}  // namespace co2
