#pragma once

#include <QTemporaryDir>
#include <vector>

#include "core/frame_outputs.h"
#include "core/frame_processor.h"
#include "core/reading_state.h"
#include "core/user_locale.h"
#include "log/report_log.h"
#include "support/scramble.h"
#include "support/test_clock.h"

namespace co2::test {

// The program around the log, as plain values a test sets.
class FixedLogEnvironment final : public LogEnvironment {
public:
    int maxRecords() const override { return maxRecordsValue; }
    bool celsiusBox() const override { return celsius; }
    QString dateFormat() const override { return dateFormatValue; }
    int scheduledSaveFactor() const override { return factor; }
    QString saveFolder() const override { return saveFolderValue; }
    void setSaveFolder(const QString& folder) override { saveFolderValue = folder; }
    QString settingsFolder() const override { return settingsFolderValue; }
    QString deviceLabel() const override { return label; }
    XorTable xorTable() const override { return table; }
    void scheduledSaveFailed(const QString& path, const QString& reason) override
    {
        failuresTold.push_back({path, reason});
    }

    std::vector<SaveFailure> failuresTold;
    int maxRecordsValue = 20000;
    bool celsius = true;
    QString dateFormatValue = QStringLiteral("yyyy/mm/dd");
    int factor = 0;
    QString saveFolderValue;
    QString settingsFolderValue;
    QString label;
    XorTable table{};
};

// Hands the frame processor's log calls to the log, as the program does.
class LogOutputs final : public FrameOutputs {
public:
    explicit LogOutputs(ReportLog& log) : m_log(log) {}
    bool rawMode() const override { return m_log.RawMode(); }
    void AppendRawLine(const SensorFrame& asReceived) override { m_log.AppendRawLine(asReceived); }
    void AppendReadingLine(const ReadingState&) override { m_log.AppendReadingLine(); }

private:
    ReportLog& m_log;
};

// A log fed by the real frame processor, saving into a temporary folder, on
// a clock the test moves.
class LogFixture {
public:
    LogFixture()
    {
        environment.saveFolderValue = folder.path();
        environment.settingsFolderValue = folder.path();
        options.Celsius = true;
    }

    void frame(const SensorFrame& f) { processor.process(f, options); }
    // A good temperature item: 4745/16 K is 23.4 degrees Celsius.
    void temperature(unsigned raw = 4745) { frame(PlainFrame(ItemTemperature, raw)); }
    void co2(unsigned ppm) { frame(PlainFrame(ItemCo2, ppm)); }
    // A reading as a sensor sends it: temperature, then CO2; the clock moves
    // on by the given time afterwards.
    void reading(unsigned ppm, std::uint32_t thenMs = 2000)
    {
        temperature();
        co2(ppm);
        clock.advance(thenMs);
    }
    QString line(int index) const { return log.lines().line(index); }
    int lineCount() const { return log.lines().lineCount(); }

    QTemporaryDir folder;
    TestClock clock;
    FixedUserLocale locale;
    FixedLogEnvironment environment;
    ReadingState state;
    ReportLog log{state, clock, locale, environment};
    LogOutputs outputs{log};
    FrameProcessor processor{state, clock, outputs};
    ReadingOptions options;
};

}  // namespace co2::test
