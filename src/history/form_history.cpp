#include "history/form_history.h"

#include <QAreaSeries>
#include <QBuffer>
#include <QButtonGroup>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <array>
#include <cmath>

#include "core/clock.h"
#include "core/color_ref.h"
#include "core/date_pattern.h"
#include "core/messages.h"
#include "core/user_locale.h"
#include "history/history_export.h"
#include "history/history_store.h"
#include "history/saved_file_reader.h"
#include "history/saved_folder_load.h"
#include "log/csv_file.h"
#include "log/save_file_dialog.h"

namespace co2 {
namespace {

// One span with its button label in both languages.
struct SpanText {
    HistorySpan span;
    const char* english;
    const char* japanese;
};
// The rows give the buttons their order from left to right. The initial value of m_span must have
// a row here, because the constructor checks its button without testing for null.
constexpr std::array<SpanText, 5> SpanTexts{{
    {HistorySpan::Hour, "1 h", "1時間"},
    {HistorySpan::SixHours, "6 h", "6時間"},
    {HistorySpan::Day, "24 h", "24時間"},
    {HistorySpan::Week, "7 days", "7日"},
    {HistorySpan::All, "All", "全期間"},
}};

QColor lampColour(std::uint32_t colorRef, int alpha)
{
    QColor colour = QColor::fromRgb(RgbFromColorRef(colorRef));
    colour.setAlpha(alpha);
    return colour;
}

QString Tr(const UserLocale& locale, const char* english, const char* japanese)
{
    return QString::fromUtf8(locale.isJapanese() ? japanese : english);
}

// Round up to a step that makes a readable axis.
double niceTop(double value, double step)
{
    // A value already on a step stays: 1600 in steps of 500 gives 2000, and 2000 gives 2000.
    return std::ceil(value / step) * step;
}

// A live append lands in the drawn line unless the line has grown this many
// times past what a redraw would give it.
constexpr int LiveGrowthLimit = 3;

// Readings read again for the pointer around its time, either side.
constexpr qint64 CachedAroundMs = 12 * 3600 * 1000LL;

// Files named in the status line itself; the tooltip names more.
constexpr int NamedInStatus = 3;
// At six names to a line this makes at most 50 lines of names, besides the heading and the "more"
// line.
constexpr int NamedInTooltip = 300;
constexpr int NamesPerTooltipLine = 6;

}  // namespace

TFormHistory::TFormHistory(HistoryParts parts, QWidget* parent) : QWidget(parent, Qt::Window), m_parts(std::move(parts))
{
    setObjectName(QStringLiteral("FormHistory"));
    resize(madeSize());
    setMinimumSize(420, 260);

    m_chart = new QChart;
    m_chart->legend()->setVisible(true);
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->setMargins(QMargins(4, 4, 4, 4));

    m_time = new QCategoryAxis;
    m_time->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_co2Axis = new QValueAxis;
    m_tempAxis = new QValueAxis;
    m_co2Axis->setLabelFormat(QStringLiteral("%d"));
    m_tempAxis->setLabelFormat(QStringLiteral("%.0f"));
    m_tempAxis->setGridLineVisible(false);  // the CO2 axis draws the grid
    m_chart->addAxis(m_time, Qt::AlignBottom);
    m_chart->addAxis(m_co2Axis, Qt::AlignLeft);
    m_chart->addAxis(m_tempAxis, Qt::AlignRight);

    for (auto*& band : m_bands) {
        band = new QAreaSeries(new QLineSeries(this), new QLineSeries(this));
        band->setPen(Qt::NoPen);
        m_chart->addSeries(band);
        band->attachAxis(m_time);
        band->attachAxis(m_co2Axis);
    }
    m_temperature = new QLineSeries;
    m_temperature->setColor(QColor(0xE0, 0x60, 0x20));
    m_co2 = new QLineSeries;
    m_co2->setColor(QColor(0x20, 0x40, 0xA0));
    m_co2->setPen(QPen(QColor(0x20, 0x40, 0xA0), 2));
    m_chart->addSeries(m_temperature);
    m_chart->addSeries(m_co2);
    m_temperature->attachAxis(m_time);
    m_temperature->attachAxis(m_tempAxis);
    m_co2->attachAxis(m_time);
    m_co2->attachAxis(m_co2Axis);
    // The bands explain themselves by colour; only the two lines get keys.
    for (QAreaSeries* band : m_bands)
        for (auto* marker : m_chart->legend()->markers(band))
            marker->setVisible(false);

    ChartView1 = new QChartView(m_chart, this);
    ChartView1->setObjectName(QStringLiteral("ChartView1"));
    ChartView1->setRenderHint(QPainter::Antialiasing);

    m_spans = new QButtonGroup(this);
    auto* bar = new QHBoxLayout;
    for (const SpanText& s : SpanTexts) {
        auto* button = new QPushButton(this);
        button->setCheckable(true);
        button->setObjectName(QStringLiteral("ButtonSpan%1").arg(static_cast<int>(s.span)));
        m_spans->addButton(button, static_cast<int>(s.span));
        bar->addWidget(button);
    }
    m_spans->button(static_cast<int>(m_span))->setChecked(true);
    connect(m_spans, &QButtonGroup::idClicked, this, [this](int id) { setSpan(static_cast<HistorySpan>(id)); });
    bar->addStretch(1);
    ButtonReload = new QPushButton(this);
    ButtonPng = new QPushButton(this);
    ButtonCsv = new QPushButton(this);
    ButtonReload->setObjectName(QStringLiteral("ButtonReload"));
    ButtonPng->setObjectName(QStringLiteral("ButtonPng"));
    ButtonCsv->setObjectName(QStringLiteral("ButtonCsv"));
    bar->addWidget(ButtonReload);
    bar->addWidget(ButtonPng);
    bar->addWidget(ButtonCsv);
    connect(ButtonReload, &QPushButton::clicked, this, &TFormHistory::LoadSavedFiles);
    connect(ButtonPng, &QPushButton::clicked, this, &TFormHistory::ButtonPngClick);
    connect(ButtonCsv, &QPushButton::clicked, this, &TFormHistory::ButtonCsvClick);

    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    LabelStatus->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(bar);
    layout->addWidget(ChartView1, 1);
    layout->addWidget(LabelStatus);

    // The reading under the pointer anywhere over the plot, not only on the
    // thin line itself.
    ChartView1->setMouseTracking(true);
    ChartView1->viewport()->setMouseTracking(true);
    ChartView1->viewport()->installEventFilter(this);
    m_parts.store.onAppended = [this](const HistoryPoint& point) { readingAppended(point); };
    applyTexts();
}

QSize TFormHistory::madeSize()
{
    return HistoryWindowMadeSize();
}

TFormHistory::~TFormHistory()
{
    m_load.reset();  // calls the reading off and waits for its thread
    // The loader was given what beginLoad returned, so it is stopped before the store's side of
    // the load is cancelled.
    m_parts.store.cancelLoad();
    // The callback captures this window and must not be left in a store that outlives it.
    m_parts.store.onAppended = nullptr;
}

bool TFormHistory::loading() const
{
    return m_load && m_load->running();
}

void TFormHistory::applyTexts()
{
    const UserLocale& l = m_parts.locale;
    setWindowTitle(Tr(l, "History chart", "履歴グラフ"));
    for (const SpanText& s : SpanTexts)
        m_spans->button(static_cast<int>(s.span))->setText(Tr(l, s.english, s.japanese));
    ButtonReload->setText(Tr(l, "Reload", "再読込"));
    ButtonPng->setText(Tr(l, "Save PNG", "PNG保存"));
    ButtonCsv->setText(Tr(l, "Save CSV", "CSV保存"));
    m_co2->setName(QStringLiteral("CO2 (ppm)"));
    if (m_humidity)
        m_humidity->setName(Tr(l, "Humidity", "湿度") + QStringLiteral(" (%)"));
}

void TFormHistory::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyTexts();
    // The folder is read at the first show only. Later shows just redraw, which they must, since
    // readingAppended ignores readings while the window is hidden.
    if (!m_loaded) {
        m_loaded = true;
        LoadSavedFiles();  // redraws
    } else {
        redraw();  // readings that came while hidden
    }
}

void TFormHistory::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The width of the plot sets the number of buckets, so a new size needs new points. Before the
    // first load there is nothing to refresh.
    if (m_loaded)
        redraw();
}

void TFormHistory::setSpan(HistorySpan span)
{
    m_span = span;
    // A click has already checked the button; a call from code has not.
    if (QAbstractButton* button = m_spans->button(static_cast<int>(span)))
        button->setChecked(true);
    redraw();
}

void TFormHistory::LoadSavedFiles()
{
    m_loaded = true;
    const HistoryLook look = m_parts.look();
    m_load.reset();
    m_parts.store.cancelLoad();
    m_loadPercent = 0;
    setCursor(Qt::BusyCursor);
    // A file from a machine whose clock was ahead must not push the spans
    // into the future: such readings are left out and counted.
    const qint64 now = m_parts.clock.now().toMSecsSinceEpoch();
    const qint64 notAfter = now + FutureToleranceMs;
    const qint64 summarizeBefore = m_parts.store.summarizeBefore(now - WholeReadingsMs);
    m_load = std::make_unique<SavedFolderLoad>(
        look.saveFolder, look.dateFormat, notAfter, summarizeBefore, m_parts.store.beginLoad(),
        SavedFolderLoad::Handlers{
            [this](int percent) {
                m_loadPercent = percent;
                LabelStatus->setText(statusText());
            },
            [this, source = SummarizedFiles{look.saveFolder, look.dateFormat, summarizeBefore, {}}](
                SavedFolder& read) mutable {
                source.files = std::move(read.spans);
                folderRead(read, std::move(source));
            }});
    redraw();
}

void TFormHistory::folderRead(SavedFolder& folder, SummarizedFiles olderFiles)
{
    m_loadPercent = -1;
    unsetCursor();
    m_parts.store.finishLoad(std::move(folder.points), std::move(folder.older), std::move(olderFiles));
    m_summarizedCache = {};
    const UserLocale& l = m_parts.locale;
    QStringList parts;
    if (folder.rawFiles > 0)
        parts << Tr(l, "RAW files skipped: %1", "RAWファイルは読み飛ばし: %1").arg(folder.rawFiles);
    if (folder.skippedLines > 0)
        parts << Tr(l, "unreadable lines skipped: %1", "読めない行を読み飛ばし: %1").arg(folder.skippedLines);
    if (folder.futureReadings > 0)
        parts << Tr(l, "future-dated readings skipped: %1", "未来の日時の測定値を読み飛ばし: %1")
                     .arg(folder.futureReadings);
    QString tip;
    if (!folder.brokenFiles.isEmpty()) {
        // A count and the first few names: thousands of names would squeeze
        // the chart to a strip. The tooltip names more, a few to a line.
        const QStringList& names = folder.brokenFiles;
        QString shown = names.mid(0, NamedInStatus).join(QStringLiteral(", "));
        if (names.size() > NamedInStatus)
            shown += QStringLiteral(", …");
        parts << Tr(l, "files not read: %1 (%2)", "読めないファイル: %1 (%2)").arg(names.size()).arg(shown);
        QStringList lines;
        const qsizetype listed = std::min<qsizetype>(names.size(), NamedInTooltip);
        for (qsizetype i = 0; i < listed; i += NamesPerTooltipLine)
            lines << names.mid(i, std::min<qsizetype>(NamesPerTooltipLine, listed - i)).join(QStringLiteral(", "));
        if (names.size() > listed)
            lines << Tr(l, "… and %1 more", "… ほか %1 件").arg(names.size() - listed);
        tip = Tr(l, "Files not read:", "読めないファイル:") + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    }
    m_folderStatus = parts.join(QStringLiteral("; "));
    LabelStatus->setToolTip(tip);
    redraw();
}

// While a load runs its progress takes the place of the previous folder summary, which is kept but
// not shown.
QString TFormHistory::statusText() const
{
    const UserLocale& l = m_parts.locale;
    QString text = Tr(l, "%1 readings", "%1 件").arg(m_parts.store.size());
    if (m_loadPercent >= 0)
        text += QStringLiteral("; ")
                + Tr(l, "reading saved files: %1 %", "保存ファイルを読込中: %1 %").arg(m_loadPercent);
    else if (!m_folderStatus.isEmpty())
        text += QStringLiteral("; ") + m_folderStatus;
    return text;
}

int TFormHistory::buckets() const
{
    // One bucket per pixel of the plot: more points than that draw nothing
    // more, only slower.
    const int width = static_cast<int>(m_chart->plotArea().width());
    // The floor of 300 also covers a plot that has no useful width yet.
    return std::max(width, 300);
}

void TFormHistory::setTimeAxis()
{
    // The axis ends where the span does, now: the present stands at the
    // right edge, so that a gap since the last reading shows.
    m_time->setRange(static_cast<double>(m_shown.from), static_cast<double>(m_shown.to));
    const TimeTicks ticks = TimeTicksFor(m_shown, QTimeZone::systemTimeZone());
    QString format = QStringLiteral("HH") + m_parts.locale.timeSeparator() + QStringLiteral("mm");
    if (ticks.wholeDays) {
        format = m_parts.locale.shortDatePattern();
        format.replace(QLatin1Char('/'), m_parts.locale.dateSeparator());
    }
    // Most live readings move the axis without moving a tick in or out.
    if (ticks.msecs == m_tickTimes && format == m_tickFormat)
        return;
    m_tickTimes = ticks.msecs;
    m_tickFormat = format;
    for (const QString& label : m_time->categoriesLabels())
        m_time->remove(label);
    // Before the range once the axis has moved on: no line is drawn there.
    m_time->setStartValue(static_cast<double>(m_shown.from));
    for (const qint64 at : ticks.msecs) {
        QString label = QDateTime::fromMSecsSinceEpoch(at).toString(format);
        // Each label names one tick: a time that summer time repeats gets
        // a blank, which shows nothing.
        while (m_time->categoriesLabels().contains(label))
            label += QLatin1Char(' ');
        m_time->append(label, static_cast<double>(at));
    }
}

void TFormHistory::setAxes(const HistoryLook& look)
{
    setTimeAxis();
    // Round steps: ticks at whole hundreds of ppm and whole degrees.
    const double co2Step = m_co2Top <= 1500 ? 250 : m_co2Top <= 3000 ? 500 : 1000;
    m_co2Top = niceTop(m_co2Top, co2Step);
    m_co2Axis->setRange(0, m_co2Top);
    m_co2Axis->setTickCount(static_cast<int>(m_co2Top / co2Step) + 1);
    const double tempStep = std::max(1.0, std::ceil((m_tempHigh - m_tempLow) / 8));
    m_tempLow = std::floor(m_tempLow / tempStep) * tempStep;
    m_tempHigh = m_tempLow + std::ceil((m_tempHigh - m_tempLow) / tempStep) * tempStep;
    m_tempAxis->setRange(m_tempLow, m_tempHigh);
    m_tempAxis->setTickCount(static_cast<int>((m_tempHigh - m_tempLow) / tempStep) + 1);
    m_co2Axis->setTitleText(QStringLiteral("CO2 (ppm)"));
    const QString unit = look.celsius ? QStringLiteral("°C") : QStringLiteral("°F");
    m_tempAxis->setTitleText(unit);
    m_temperature->setName(Tr(m_parts.locale, "Temperature", "温度") + QStringLiteral(" (") + unit + QLatin1Char(')'));
}

void TFormHistory::placeBands(const HistoryLook& look)
{
    // The lamp's bands, cut at the axis' foot.
    const int low = std::max(0, look.levels.level1);
    const int high = std::max(0, look.levels.level2);
    const std::array<std::pair<double, double>, 3> limits{
        {{0, double(low)}, {double(low), double(high)}, {double(high), std::max<double>(high, m_co2Top)}}};
    const std::array<std::uint32_t, 3> colours{look.level0, look.level1, look.level2};
    const auto from = static_cast<double>(m_shown.from);
    const auto to = static_cast<double>(m_shown.to);
    for (int i = 0; i < 3; ++i) {
        m_bands[i]->lowerSeries()->replace({QPointF(from, limits[i].first), QPointF(to, limits[i].first)});
        m_bands[i]->upperSeries()->replace({QPointF(from, limits[i].second), QPointF(to, limits[i].second)});
        m_bands[i]->setBrush(lampColour(colours[i], 70));
    }
}

void TFormHistory::redraw()
{
    ++m_redraws;
    const HistoryLook look = m_parts.look();
    m_shown = SpanRange(m_span, m_parts.store, m_parts.clock.now().toMSecsSinceEpoch());
    const DisplaySeries series = DecimateStore(m_parts.store, m_shown, buckets(), look.celsius);

    QList<QPointF> co2;
    co2.reserve(static_cast<qsizetype>(series.co2.size()));
    double top = look.levels.level2 * 1.25;
    for (const ChartPoint& p : series.co2) {
        co2.append(QPointF(p.x, p.y));
        top = std::max(top, p.y * 1.05);
    }
    QList<QPointF> temperature;
    temperature.reserve(static_cast<qsizetype>(series.temperature.size()));
    double low = 1e9, high = -1e9;
    for (const ChartPoint& p : series.temperature) {
        temperature.append(QPointF(p.x, p.y));
        low = std::min(low, p.y);
        high = std::max(high, p.y);
    }
    if (low > high) {
        low = look.celsius ? 15 : 60;
        high = look.celsius ? 30 : 85;
    }
    m_co2Top = niceTop(std::max(top, 500.0), 250);
    m_tempLow = std::floor(low - 1);
    m_tempHigh = std::ceil(high + 1);
    m_co2->replace(co2);
    m_temperature->replace(temperature);
    showHumidity(series.humidity);
    setAxes(look);
    placeBands(look);
    LabelStatus->setText(statusText());
}

void TFormHistory::readingAppended(const HistoryPoint& point)
{
    if (!m_loaded || !isVisible())
        return;  // the next show redraws
    const HistoryLook look = m_parts.look();
    const TimeRange range = SpanRange(m_span, m_parts.store, m_parts.clock.now().toMSecsSinceEpoch());
    const double temperature = point.temperature(look.celsius);
    const bool fits = point.co2 <= m_co2Top && temperature >= m_tempLow && temperature <= m_tempHigh;
    // Only an append at the end, inside the axes, with the line not grown
    // far past a redraw's size is drawn alone; anything else redraws.
    if (point.msecs < m_shown.to - 1000 || point.msecs > range.to || !fits
        || m_co2->count() > LiveGrowthLimit * 2 * buckets()) {
        redraw();
        return;
    }
    // The axis moves on with the present; what leaves it on the left stays
    // in the line, out of view, until the next redraw. Moving it lays out
    // every line again, so it moves once the present is a pixel's time past
    // its end: a reading a pixel ahead of it shows at the next move.
    m_shown = range;
    const double pixelMs = static_cast<double>(range.to - range.from) / std::max(1.0, m_chart->plotArea().width());
    if (static_cast<double>(range.to) - m_time->max() >= pixelMs) {
        setTimeAxis();
        placeBands(look);
    }
    if (point.hasCo2())
        m_co2->append(static_cast<double>(point.msecs), point.co2);
    m_temperature->append(static_cast<double>(point.msecs), temperature);
    if (point.hasHumidity()) {
        if (!m_humidity) {
            redraw();
            return;
        }
        m_humidity->append(static_cast<double>(point.msecs), point.humidity / 10.0);
    }
    LabelStatus->setText(statusText());
}

void TFormHistory::showHumidity(const std::vector<ChartPoint>& points)
{
    if (!m_humidity && points.empty())
        return;
    if (!m_humidity) {
        m_humidityAxis = new QValueAxis;
        m_humidityAxis->setRange(0, 100);
        m_humidityAxis->setTickCount(6);
        m_humidityAxis->setLabelFormat(QStringLiteral("%.0f"));
        m_humidityAxis->setGridLineVisible(false);
        m_humidityAxis->setTitleText(QStringLiteral("%RH"));
        m_chart->addAxis(m_humidityAxis, Qt::AlignRight);
        m_humidity = new QLineSeries;
        m_humidity->setObjectName(QStringLiteral("HumiditySeries"));
        m_humidity->setColor(QColor(0x20, 0x90, 0x80));
        m_chart->addSeries(m_humidity);
        m_humidity->attachAxis(m_time);
        m_humidity->attachAxis(m_humidityAxis);
        applyTexts();
    }
    QList<QPointF> line;
    line.reserve(static_cast<qsizetype>(points.size()));
    for (const ChartPoint& p : points)
        line.append(QPointF(p.x, p.y));
    m_humidity->replace(line);
}

// Watches the viewport to show the reading nearest in time to the pointer. m_hoverText is
// non-empty while such a tip is up, and it decides whether the toolkit's own tip request is
// swallowed.
bool TFormHistory::eventFilter(QObject* watched, QEvent* event)
{
    // When the pointer rests the toolkit asks the view for a tip of its own;
    // it has none and would take the reading down.
    if (watched == ChartView1->viewport() && event->type() == QEvent::ToolTip && !m_hoverText.isEmpty())
        return true;
    if (watched == ChartView1->viewport() && event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        // The position goes from viewport to scene to chart, since plotArea is given in chart
        // coordinates.
        const QPointF inScene = ChartView1->mapToScene(move->position().toPoint());
        const QPointF inChart = m_chart->mapFromScene(inScene);
        if (m_chart->plotArea().contains(inChart)) {
            // Only x is used, and both lines share the time axis, so the choice of m_co2 makes no
            // difference.
            m_hoverText = readingText(static_cast<qint64>(m_chart->mapToValue(inChart, m_co2).x()));
            QToolTip::showText(move->globalPosition().toPoint(), m_hoverText, ChartView1);
        } else if (!m_hoverText.isEmpty()) {
            m_hoverText.clear();
            QToolTip::hideText();
        }
    }
    // Moves are passed on, so the view still handles them itself.
    return QWidget::eventFilter(watched, event);
}

int TFormHistory::humidityPointCount() const
{
    return m_humidity ? int(m_humidity->count()) : -1;
}

int TFormHistory::co2PointCount() const
{
    return m_co2->count();
}

std::span<const HistoryPoint> TFormHistory::summarizedReadings(qint64 from, qint64 to) const
{
    const SummarizedFiles& source = m_parts.store.olderFiles();
    to = std::min(to, source.before - 1);
    const QStringList files = FilesReaching(source.files, from, to);
    SummarizedCache& cache = m_summarizedCache;
    const bool cached = from >= cache.from && to <= cache.to
                        && std::all_of(files.begin(), files.end(),
                                       [&](const QString& f) { return cache.files.contains(f); });
    if (!cached) {
        // Half a day either side: a pointer moving along the plot reads a
        // daily file once, not at each move.
        cache.from = from - CachedAroundMs;
        cache.to = std::min(to + CachedAroundMs, source.before - 1);
        cache.files = FilesReaching(source.files, cache.from, cache.to);
        cache.points = ReadSavedSpan(source.folder, cache.files, source.dateFormat, cache.from, cache.to);
        MergeReadings(cache.points, {});
    }
    const auto first = std::lower_bound(cache.points.begin(), cache.points.end(), from,
                                        [](const HistoryPoint& p, qint64 t) { return p.msecs < t; });
    const auto last = std::upper_bound(first, cache.points.end(), to,
                                       [](qint64 t, const HistoryPoint& p) { return t < p.msecs; });
    return {first, last};
}

QString TFormHistory::readingText(qint64 msecs) const
{
    const HistoryPoint* p = m_parts.store.nearest(msecs);
    const auto distance = [msecs](qint64 at) { return at > msecs ? at - msecs : msecs - at; };
    if (const PeriodSummary* m = m_parts.store.nearestOlder(msecs)) {
        // The nearest reading lies no further than the far end of the
        // nearest summarized period; those around are read again.
        const qint64 reach = std::max(distance(m->startMsecs()), distance(m->lastMsecs()));
        if (!p || distance(p->msecs) > distance(std::clamp(msecs, m->startMsecs(), m->lastMsecs()))) {
            for (const HistoryPoint& q : summarizedReadings(msecs - reach, msecs + reach))
                if (!p || distance(q.msecs) < distance(p->msecs))
                    p = &q;
        }
    }
    if (!p)
        return {};
    const HistoryLook look = m_parts.look();
    const QString when =
        DatePattern::ForStamps(look.dateFormat).format(QDateTime::fromMSecsSinceEpoch(p->msecs), m_parts.locale);
    const QString co2 = p->hasCo2() ? QString::number(p->co2) + QStringLiteral(" ppm") : QStringLiteral("----");
    return when + QStringLiteral("  CO2 ") + co2 + QStringLiteral("  ")
           + QString::asprintf("%.1f", p->temperature(look.celsius))
           + (look.celsius ? QStringLiteral(" °C") : QStringLiteral(" °F"))
           + (p->hasHumidity() ? QStringLiteral("  %1.%2 %").arg(p->humidity / 10).arg(p->humidity % 10) : QString());
}

QByteArray TFormHistory::shownCsvBytes() const
{
    QStringList unreadable;
    return shownCsv(unreadable);
}

QByteArray TFormHistory::shownCsv(QStringList& unreadable) const
{
    const HistoryLook look = m_parts.look();
    const std::span<const HistoryPoint> whole = m_parts.store.range(m_shown.from, m_shown.to);
    if (m_parts.store.olderRange(m_shown.from - PeriodSummary::LengthMs + 1, m_shown.to).empty())
        return HistoryCsvBytes(whole, look.celsius, look.dateFormat, m_parts.locale);
    // The span reaches into summarized periods: their readings are read
    // again from the files and merged with the whole ones, as a load of
    // every reading would have merged them.
    const SummarizedFiles& source = m_parts.store.olderFiles();
    const qint64 to = std::min(m_shown.to, source.before - 1);
    std::vector<HistoryPoint> readings(whole.begin(), whole.end());
    MergeReadings(readings, ReadSavedSpan(source.folder, FilesReaching(source.files, m_shown.from, to),
                                          source.dateFormat, m_shown.from, to, &unreadable));
    return HistoryCsvBytes(readings, look.celsius, look.dateFormat, m_parts.locale);
}

bool TFormHistory::savePng(const QString& path)
{
    QByteArray bytes;
    {
        // The picture is encoded in memory first; if that fails, the target file has not been
        // touched.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!ChartView1->grab().save(&buffer, "PNG"))
            return false;
    }
    return WriteFileAtomically(path, bytes);
}

// Proposes a name, asks for the path and confirms overwriting. No value means that nothing is to
// be written: the dialog was cancelled, the name was empty, or the question was not answered with
// Yes.
std::optional<QString> TFormHistory::askPath(const QString& extension, const QString& filter)
{
    const HistoryLook look = m_parts.look();
    QString proposed = DateTimeFileName(look.saveFolder, m_parts.clock.now(), m_parts.locale);
    // Relies on DateTimeFileName ending in an extension of four characters, dot included.
    proposed.chop(4);  // ".csv"
    proposed += extension;
    const std::optional<QString> chosen = m_parts.saveDialog.askSaveFileName(*this, proposed, {filter});
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    QString path = *chosen;
    // Added before the existence test, so that the question is about the file that will be
    // written. A name such as "chart.v2" already has a suffix and is left alone.
    if (QFileInfo(path).suffix().isEmpty())
        path += extension;
    // Only a plain Yes replaces a file.
    if (QFileInfo::exists(path)
        && ShowMessage(m_parts.boxes, FileExistsQuestion(path, m_parts.locale), this) != ResultYes)
        return std::nullopt;
    return path;
}

void TFormHistory::ButtonPngClick()
{
    // Cancelling ends quietly; only a failed write brings up a box.
    if (const auto path = askPath(QStringLiteral(".png"), QStringLiteral("PNG image (*.png)")))
        if (!savePng(*path))
            ShowMessage(m_parts.boxes, FileNotWrittenMessage(m_parts.locale), this);
}

void TFormHistory::ButtonCsvClick()
{
    const auto path = askPath(QStringLiteral(".csv"), QStringLiteral("CSV file (*.csv)"));
    if (!path)
        return;
    // Readings of a file gone since the load would be missing:
    // such a save is refused, not written short.
    QStringList unreadable;
    const QByteArray bytes = shownCsv(unreadable);
    if (!unreadable.isEmpty())
        ShowMessage(m_parts.boxes, SavedFilesNotReadAgainMessage(unreadable, m_parts.locale), this);
    else if (!WriteFileAtomically(*path, bytes))
        ShowMessage(m_parts.boxes, FileNotWrittenMessage(m_parts.locale), this);
}

}  // namespace co2
