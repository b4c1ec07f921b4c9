#pragma once

#include <QString>
#include <cstdint>

#include "core/frame_processor.h"
#include "settings/metrics_settings.h"
#include "settings/mqtt_settings.h"
#include "settings/web_settings.h"

namespace co2 {

class UserLocale;

// Every option value of the program, named after its INI section and key
// (`Settings.Option.ALM1` is [Option] ALM1). Three kinds of value:
//  - dialog values: what the option dialog shows, in its own form (texts as
//    typed, box states, the input choice, panel colours); other parts read
//    several of them live, at the moment of use;
//  - values in effect (`InEffect`, `CorrectionA`, `CorrectionB`): derived
//    from dialog values at load and at the dialog's OK only;
//  - file-only values, which no dialog control shows.
// Initial values are those before the first load: dialog values as the
// dialog first shows them, everything else 0, off or empty.
struct Settings {
    struct OptionSection {
        QString ALM1 = QStringLiteral("800");      // dialog: warning level 1 text
        QString ALM2 = QStringLiteral("1200");     // dialog: warning level 2 text
        bool StayOnTop = false;                    // popup menu
        bool NoTitle = false;                      // popup menu
        bool DispALM = true;                       // dialog
        bool DispTime = true;                      // dialog
        bool DispTemp = true;                      // dialog
        bool Celsius = true;                       // dialog: the box, not the flag in effect
        bool FivePpmStep = false;                  // dialog; key "5ppmStep"
        QString TempAdj = QStringLiteral("0.00");  // dialog: adjustment text
        QString DateFormat;                        // dialog: date format text
        std::int32_t MaxRecords = 0;               // file only: log lines kept
        std::uint32_t RetryTime = 0;               // file only: data time-out, seconds
        QString SaveFolder;                        // file only: CSV save dialog's folder
        bool DailySave = false;                    // dialog: save nightly and at exit, as "/S"
        bool DevNumChgMsg = false;                 // file only
        bool TrayIcon = true;                      // dialog: the reading in the panel
        bool CloseToTray = false;                  // dialog: closing the window hides it
        bool DispHumid = true;                     // popup menu, once a humidity is known
        bool operator==(const OptionSection&) const = default;
    };

    struct InputPortSection {
        bool USBenable = false;                    // dialog: input choice, on = USB, off = TCP
        QString USBnum = QStringLiteral("1");      // dialog: USB number text
        QString TCPhost;                           // dialog
        QString TCPport = QStringLiteral("5560");  // dialog: port text
        bool operator==(const InputPortSection&) const = default;
    };

    struct OutputPortSection {
        bool TCPenable = false;                    // dialog
        QString TCPport = QStringLiteral("5560");  // dialog: port text
        QString BoundIP;                           // file only
        std::int32_t BoundPort = 0;                // file only
        std::int32_t ConnectTimeout = 0;           // file only, milliseconds
        std::int32_t MaxClients = 256;             // file only, read and never written
        bool operator==(const OutputPortSection&) const = default;
    };

    // The two correction fields of the dialog; the file keeps one pair per
    // USB number as "A text,B text".
    struct LinearCorrectionSection {
        QString CorrectionAText = QStringLiteral("1.0000");
        QString CorrectionBText = QStringLiteral("0.0");
        bool operator==(const LinearCorrectionSection&) const = default;
    };

    // Windows colour values: low byte red, then green, then blue.
    struct AlartColorSection {
        std::uint32_t Level0 = 0x00FFFF00;  // aqua
        std::uint32_t Level1 = 0x0000FFFF;  // yellow
        std::uint32_t Level2 = 0x000000FF;  // red
        bool operator==(const AlartColorSection&) const = default;
    };

    // Desktop notices when the air passes a warning level.
    struct NotifySection {
        bool Enable = true;               // dialog
        std::int32_t Hysteresis = 50;     // file only: ppm below level 1 before "fine again"
        std::int32_t RepeatMinutes = 10;  // file only: least pause between rise notices per level
        bool operator==(const NotifySection&) const = default;
    };

    struct InEffectValues {
        WarningLevels Levels;  // ppm, in order whatever the texts say
        bool Celsius = false;
        float TempAdj = 0.0f;  // degrees in the shown unit, -10 to 10
        QString DateFormat;
        std::uint8_t UsbNumber = 0;  // low 8 bits of the number typed
        bool operator==(const InEffectValues&) const = default;
    };

    OptionSection Option;
    InputPortSection InputPort;
    OutputPortSection OutputPort;
    LinearCorrectionSection LinearCorrection;
    AlartColorSection AlartColor;
    NotifySection Notify;
    // File only, never written: the outputs the service and MQTT open, read
    // with the rest and again at each opening of the ports.
    MqttSettings MQTT;
    MetricsSettings Metrics;
    WebSettings Web;
    InEffectValues InEffect;
    float CorrectionA = 1.0f;  // 1.0 and 0.0: no correction
    float CorrectionB = 0.0f;  // ppm

    bool operator==(const Settings&) const = default;
};

// What the frame processor reads at each frame: the values in effect, and
// the dialog values it reads live.
ReadingOptions ReadingOptionsFrom(const Settings& settings);

// RetryTime, the data time-out in seconds, as it takes effect: 0 to 6 are
// the default; the rest stands as stored.
inline constexpr std::uint32_t DefaultRetrySeconds = 8;
std::uint32_t RetrySecondsInEffect(std::uint32_t seconds);

// A date pattern with the fields in the order of the user's short date
// format, the user's date separator between them and a four-digit year,
// e.g. "mm/dd/yyyy" for M/d/yyyy.
QString DefaultDateFormat(const UserLocale& locale);

// The adjustment in effect from the adjustment text, read with a decimal
// point or the user's separator: limited to -10 to 10, 0 when the text is no
// number. A text within range stays as typed.
void ReadTempAdj(Settings& settings, const UserLocale& locale);
// Sets the adjustment in effect and writes it into the text with two
// decimals and a decimal point.
void SetTempAdj(Settings& settings, float value);

}  // namespace co2
