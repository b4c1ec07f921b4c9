#include "app/program.h"

#include <QComboBox>
#include <QLabel>

#include "app/command_line.h"
#include "app/form_main.h"
#include "app/option_ports.h"
#include "app/relay_ports.h"
#include "app/report_host.h"
#include "settings/form_option.h"
#include "app/work_area.h"
#include "core/clock.h"
#include "history/form_history.h"
#include "history/history_recorder.h"
#include "history/history_store.h"
#include "log/csv_file.h"
#include "log/form_report.h"
#include "sensor/hid_backend.h"
#include "sensor/sensor_link.h"

namespace co2 {

Program::Program(ProgramSeams seams)
    : m_seams(std::move(seams)),
      m_processor(m_reading, *m_seams.clock, m_outputs),
      m_relay(std::make_unique<NetworkRelay>(m_settings, *this, m_seams.relayListenAddress)),
      m_reportHost(std::make_unique<ReportHost>(m_settings, *m_seams.monitors, m_processor)),
      m_log(std::make_unique<ReportLog>(m_reading, *m_seams.clock, *m_seams.locale, *m_reportHost))
{
    m_outputs.log = m_log.get();
    m_outputs.relay = m_relay.get();
    // The chart records from the same stream as the log, in the unit the
    // temperature texts are made in.
    m_history = std::make_unique<HistoryStore>();
    m_historyRecorder = std::make_unique<HistoryRecorder>(
        *m_history, [this] { return m_settings.settings().InEffect.Celsius; });
    m_outputs.history = m_historyRecorder.get();
    m_mqtt = std::make_unique<MqttFeed>(m_settings);
    m_outputs.mqtt = m_mqtt.get();
    // The sensor link runs before any window exists; until the main window
    // registers its handlers, frames and device changes go nowhere.
    m_sensors = std::make_unique<SensorLink>(std::move(m_seams.backend), *m_seams.boxes,
                                             *m_seams.locale, *this);

    m_formMain = std::make_unique<TFormMain>(MainWindowParts{
        *m_seams.clock, *m_seams.locale, *m_seams.boxes, *m_seams.monitors, m_reading, m_settings,
        m_processor, *m_sensors, *m_relay, m_seams.programPath, m_seams.arguments});
    SetMainWindow(m_formMain.get());
    // Owned by the main window, so it stays above it (also above a main
    // window that stays on top).
    m_formOption = std::make_unique<TFormOption>(m_settings, *m_seams.locale, m_formMain.get());
    m_optionPorts = std::make_unique<ProgramOptionPorts>(*m_formMain, *m_sensors, *m_relay, m_reading,
                                                         *m_seams.boxes, *m_seams.monitors);
    m_formOption->setPorts(m_optionPorts.get());
    m_reportHost->setWindows(m_formMain.get(), m_formOption.get());
    if (!m_seams.saveDialog) {
        m_ownSaveDialog = std::make_unique<QtSaveFileDialog>(*m_reportHost);
        m_seams.saveDialog = m_ownSaveDialog.get();
    }
    m_formReport = std::make_unique<TFormReport>(
        ReportParts{*m_log, *m_reportHost, *m_seams.clock, *m_seams.locale, *m_seams.boxes, *m_seams.saveDialog,
                    *m_reportHost, [host = m_reportHost.get()] { return host->screenDpi(); }});
    m_formMain->setCompanions(m_formOption.get(), m_formReport.get());
    m_formHistory = std::make_unique<TFormHistory>(HistoryParts{
        *m_history, *m_seams.clock, *m_seams.locale, *m_seams.boxes, *m_seams.saveDialog, [this] {
            const Settings& s = m_settings.settings();
            return HistoryLook{s.InEffect.Celsius, s.InEffect.WarningLevel1, s.InEffect.WarningLevel2,
                               s.AlartColor.Level0, s.AlartColor.Level1, s.AlartColor.Level2,
                               s.InEffect.DateFormat,
                               SaveFolderPath(m_reportHost->saveFolder(), m_reportHost->settingsFolder())};
        }});
    m_formMain->setHistoryWindow(m_formHistory.get());
    // The [MQTT] section is read each time the ports open, from the file in use.
    QObject::connect(m_formMain.get(), &TFormMain::portsOpening, m_formMain.get(),
                     [this] { m_mqtt->Configure(m_formMain->settingsFile()); });
    // The statistics follow every redraw of the reading.
    QObject::connect(m_formMain.get(), &TFormMain::readingDrawn, m_formReport.get(),
                     &TFormReport::RefreshStatistics);
}

Program::~Program()
{
    // No frame may reach a window that is gone: stop the reader first.
    m_sensors->Shutdown();
    m_relay->DisconnectRemoteSensor();
    m_relay->StopRelayServer();
    m_outputs.mqtt = nullptr;
    m_mqtt.reset();
    SetMainWindow(nullptr);
    m_formMain->setHistoryWindow(nullptr);
    m_formHistory.reset();
    m_formReport.reset();
    m_formOption.reset();
    m_formMain.reset();
    m_outputs.log = nullptr;
    m_outputs.relay = nullptr;
    m_outputs.history = nullptr;
}

QString Program::titleBase() const
{
    return TitleBaseText();
}

void Program::setCaption(const QString& caption)
{
    if (m_formMain)
        m_formMain->setWindowTitle(caption);
}

void Program::setDeviceLabel(const QString& label)
{
    if (m_formOption)
        m_formOption->LabelDevName->setText(label);
    m_relay->setRelayLabel(label);
}

void Program::setXorTable(const XorTable& table)
{
    m_processor.setXorTable(table);
}

bool Program::correctionActive() const
{
    const Settings& s = m_settings.settings();
    return s.CorrectionA != 1.0f || s.CorrectionB != 0.0f;
}

void Program::setUsbNumberList(const QString& crlfList)
{
    if (!m_formOption)
        return;
    QComboBox* box = m_formOption->ComboBoxUSBnum;
    const QString text = box->currentText();
    box->clear();
    box->addItems(crlfList.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
    box->setEditText(text);  // the item list changes, the typed number stays
}

bool Program::deviceCountMessagesOn() const
{
    return m_settings.settings().Option.DevNumChgMsg;
}

QWidget* Program::mainWindow() const
{
    return m_formMain.get();
}

}  // namespace co2
