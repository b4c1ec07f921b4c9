#pragma once

#include <QString>
#include <QStringList>

#include "core/message_box_service.h"

class QWidget;

namespace co2 {

class UserLocale;

// One box of the program: its text in the language in effect, its kind and
// its buttons. Line breaks are CR LF, as the texts are defined.
struct Message {
    QString text;
    MessageKind kind = MessageKind::Information;
    unsigned buttons = ButtonOk;
};

// Why a connect to a relay failed: the second line of "TCP client open error".
enum class ConnectFailure {
    None,
    NotAPort,      // the port text is no port number
    Refused,       // nothing listens there
    TimedOut,      // no answer within OutputPort.ConnectTimeout
    HostNotFound,  // the name does not resolve
    NoRoute,       // host or network unreachable
    LocalAddress,  // OutputPort.BoundIP / BoundPort cannot be used
    Other,         // told in the system's words
};

// The catalogue of every box the program shows. Each asks the locale for the
// language when it is called, so a box follows the user's current setting.
Message SensorNotFoundMessage(const UserLocale& locale);
Message TcpClientOpenErrorMessage(const UserLocale& locale);
Message TcpServerOpenErrorMessage(const UserLocale& locale);
// The device label, an empty line, then the sentence.
Message UnsupportedFirmwareMessage(const QString& deviceLabel, const UserLocale& locale);
Message SensorCountChangedMessage(int oldCount, int newCount, const UserLocale& locale);
Message SensorNotConnectedMessage(const UserLocale& locale);
Message ClearLogQuestion(const UserLocale& locale);
// The full file path, then the question.
Message FileExistsQuestion(const QString& filePath, const UserLocale& locale);
// A line feed, then the sentence.
Message FileNotWrittenMessage(const UserLocale& locale);
// A save of the history whose older readings' files cannot be read again
// (moved away, or no longer a log of readings): nothing is written.
Message SavedFilesNotReadAgainMessage(const QStringList& names, const UserLocale& locale);
// The stop could not write the log or the settings: the file, the reason,
// and whether to try again (Yes) or end without it (No).
Message LogNotSavedAtStopQuestion(const QString& filePath, const QString& reason, const UserLocale& locale);
Message SettingsNotSavedAtStopQuestion(const QString& filePath, const QString& reason, const UserLocale& locale);
// A settings file whose name was not UTF-8 (U+FFFD in place of its bytes).
Message NotUtf8FileNameMessage(const QString& filePath, const UserLocale& locale);
// A save at midnight or at the RAW size wrote nothing; the log is kept.
Message LogNotSavedMessage(const QString& filePath, const QString& reason, const UserLocale& locale);
// The history chart's module could not be loaded: the loader's reason.
Message ChartNotOpenedMessage(const QString& reason, const UserLocale& locale);

// The line added under "CO2 sensor not found" when the sensor is there but
// this user may not open it: it names the udev rule that grants access.
QString SensorPermissionHint(const UserLocale& locale);
// The line of help under "CO2 sensor not found": what to do next.
QString SensorNotFoundHelp(const UserLocale& locale);
// The small line under "Waiting..." while no sensor is found.
QString SensorMissingReason(const UserLocale& locale);
// The line under "TCP client open error": "host : port – reason", the port
// as it was given (in quotes when it names no port); systemText is the
// reason for ConnectFailure::Other.
QString TcpClientFailureLine(const QString& host, const QString& port, ConnectFailure failure,
                             const QString& systemText, const UserLocale& locale);

// The file in packaging/ that grants the access.
inline constexpr char UdevRuleFileName[] = "70-co2monitor.rules";

// Shows a catalogue box; help context 0 as everywhere in the program.
int ShowMessage(MessageBoxService& boxes, const Message& message, QWidget* owner);

}  // namespace co2
