#pragma once

#include <QString>

class QWidget;

namespace co2 {

class MessageBoxService;
struct Message;
class UserLocale;
struct ReadingState;

// The four error boxes that start-up, restarts and the option dialog can ask
// for again while one is open (a modal box runs a nested event loop in which
// time-outs and frames go on). Each has a guard that drops such a second
// request, so the user never gets a stack of identical boxes.
class ErrorBoxes {
public:
    ErrorBoxes(MessageBoxService& boxes, const UserLocale& locale)
        : m_boxes(boxes), m_locale(locale)
    {
    }

    // extraLine, when given, is added as one more line after the text (the
    // reason the sensor could not be opened, e.g. missing permission).
    void ShowSensorNotFound(QWidget* owner, const QString& extraLine = {});
    void ShowTcpClientOpenError(QWidget* owner);
    void ShowTcpServerOpenError(QWidget* owner);
    // Clears FirmwareAlarm even when the box is already showing, so the alarm
    // stays down until the frame processor raises it anew. Owned by the main
    // window.
    void ShowUnsupportedFirmware(ReadingState& reading, const QString& deviceLabel);

private:
    void showGuarded(bool& showing, const Message& message, QWidget* owner);

    MessageBoxService& m_boxes;
    const UserLocale& m_locale;
    bool m_sensorNotFoundShowing = false;
    bool m_tcpClientErrorShowing = false;
    bool m_tcpServerErrorShowing = false;
    bool m_firmwareShowing = false;
};

}  // namespace co2
