#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/alarm_band.h"
#include "history/history_parts.h"
#include "history/history_point.h"
#include "history/history_span.h"
#include "history/history_store.h"

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QLineSeries;
class QAreaSeries;
class QCategoryAxis;
class QValueAxis;
QT_END_NAMESPACE

namespace co2 {

class Clock;
class HistoryStore;
class SavedFolderLoad;
class MessageBoxService;
class SaveFileDialogService;
class UserLocale;

// The history window: CO2 and temperature over a chosen span, the warning
// bands, the readings under the pointer, PNG and CSV export. It reads the
// saved files when first shown, on a thread of its own with the progress in
// the status line, and follows new readings while it shows.
class TFormHistory final : public QWidget {
    Q_OBJECT
public:
    explicit TFormHistory(HistoryParts parts, QWidget* parent = nullptr);
    ~TFormHistory() override;
    // The size the window is made with, before any stored place is applied.
    static QSize madeSize();

    void setSpan(HistorySpan span);
    HistorySpan span() const { return m_span; }
    // Starts reading the save folder again (a load under way is called
    // off); the chart redraws when it is read.
    void LoadSavedFiles();
    // Whether the save folder is being read.
    bool loading() const;
    // Decimates the shown span anew.
    void redraw();

    TimeRange shownRange() const { return m_shown; }
    QString statusText() const;
    // The reading nearest to a time, as the hover shows it; empty when none.
    QString readingText(qint64 msecs) const;
    // How many points the CO2 line holds: tells a live append from a redraw.
    int co2PointCount() const;
    // Points of the humidity's line; none while no reading had a humidity.
    int humidityPointCount() const;
    const QValueAxis* humidityAxis() const { return m_humidityAxis; }
    // What the pointer over the plot shows now; empty off the plot.
    QString hoverText() const { return m_hoverText; }
    int redrawCount() const { return m_redraws; }

    // The exports, without dialogs; false when the file could not be written.
    bool savePng(const QString& path);
    QByteArray shownCsvBytes() const;

    QPushButton* ButtonPng = nullptr;
    QPushButton* ButtonCsv = nullptr;
    QPushButton* ButtonReload = nullptr;
    QLabel* LabelStatus = nullptr;
    QChartView* ChartView1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ButtonPngClick();
    void ButtonCsvClick();
    void readingAppended(const HistoryPoint& point);
    void folderRead(SavedFolder& folder, SummarizedFiles olderFiles);
    void applyTexts();
    void placeBands(const HistoryLook& look);
    void setAxes(const HistoryLook& look);
    void setTimeAxis();
    // The humidity's line and its 0-100 % axis, made with the first humidity
    // to show: a chart of the model without humidity stays as it was.
    void showHumidity(const std::vector<ChartPoint>& points);
    std::optional<QString> askPath(const QString& extension, const QString& filter);
    int buckets() const;
    // The readings of a time the store keeps only summarized, read again
    // from their files; the last ones read are kept for the next pointer move.
    std::span<const HistoryPoint> summarizedReadings(qint64 from, qint64 to) const;
    // The shown span as CSV; the files of summarized readings that could not
    // be read again are named in `unreadable`.
    QByteArray shownCsv(QStringList& unreadable) const;

    HistoryParts m_parts;
    HistorySpan m_span = HistorySpan::Day;
    TimeRange m_shown;
    bool m_loaded = false;
    int m_redraws = 0;
    double m_co2Top = 0;
    double m_tempLow = 0;
    double m_tempHigh = 0;
    QString m_folderStatus;
    struct SummarizedCache {
        QStringList files;
        qint64 from = 0;
        qint64 to = -1;
        std::vector<HistoryPoint> points;
    };
    mutable SummarizedCache m_summarizedCache;
    std::unique_ptr<SavedFolderLoad> m_load;
    int m_loadPercent = -1;  // while the folder is being read
    QString m_hoverText;
    QButtonGroup* m_spans = nullptr;
    QChart* m_chart = nullptr;
    QLineSeries* m_co2 = nullptr;
    QLineSeries* m_temperature = nullptr;
    QAreaSeries* m_bands[3] = {};
    QCategoryAxis* m_time = nullptr;  // labelled at round times
    std::vector<qint64> m_tickTimes;  // the labels' times and format, as set
    QString m_tickFormat;
    QValueAxis* m_co2Axis = nullptr;
    QValueAxis* m_tempAxis = nullptr;
    QLineSeries* m_humidity = nullptr;
    QValueAxis* m_humidityAxis = nullptr;
};

}  // namespace co2
