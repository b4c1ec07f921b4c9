#include <gtest/gtest.h>

#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QValueAxis>

#include "core/user_locale.h"
#include "history/form_history.h"
#include "history/history_store.h"
#include "settings/settings_test_files.h"
#include "support/event_wait.h"
#include "support/test_clock.h"
#include "support/test_message_boxes.h"
#include "support/test_save_dialog.h"

using namespace co2;
using co2::test::readBytes;
using co2::test::writeBytes;

namespace {

constexpr qint64 Second = 1000;
constexpr qint64 Hour = 3600 * Second;

// A history window on a temporary save folder, with the clock, the boxes
// and the save dialog answered by the test.
class FormHistoryTest : public ::testing::Test {
protected:
    FormHistoryTest()
    {
        clock.dateTime = QDateTime(QDate(2026, 5, 2), QTime(12, 0, 0));
        look.saveFolder = dir.path() + "/";
        look.dateFormat = "yyyy/mm/dd";
    }

    qint64 now() const { return clock.dateTime.toMSecsSinceEpoch(); }
    HistoryPoint reading(qint64 msecs, int co2) { return {msecs, static_cast<std::int16_t>(co2), 215, 0}; }
    TFormHistory& shown()
    {
        form.show();
        EXPECT_TRUE(test::waitForEvents([&] { return !form.loading(); }, 10000));
        return form;
    }

    QTemporaryDir dir;
    test::TestClock clock;
    FixedUserLocale locale;
    test::TestMessageBoxes boxes;
    test::TestSaveDialog saveDialog;
    HistoryLook look;
    HistoryStore store;
    TFormHistory form{HistoryParts{store, clock, locale, boxes, saveDialog, [this] { return look; }}};
};

TEST_F(FormHistoryTest, FirstShowReadsTheSaveFolderAndNamesWhatItSkipped)
{
    ASSERT_TRUE(writeBytes(dir.filePath("2026-05-01.csv"),
                           "DateTime, CO2(ppm), Temp(C)\r\n2026/05/01 23:00:00,  700, 21.0\r\n\r\n"));
    ASSERT_TRUE(writeBytes(dir.filePath("2026-05-02 08-00.csv"), "D0,D1,D2,D3,D4,D5,D6,D7, Time\r\n\r\n"));
    ASSERT_TRUE(writeBytes(dir.filePath("broken.csv"), "\x01\x02"));
    store.append(reading(now() - 10 * Second, 900));  // this run, before the window opened

    shown();
    EXPECT_EQ(store.size(), 2u);
    const QString status = form.LabelStatus->text();
    EXPECT_TRUE(status.contains("files not read: 1 (broken.csv)")) << status.toStdString();
    EXPECT_TRUE(status.contains("RAW files skipped: 1")) << status.toStdString();
    EXPECT_TRUE(status.startsWith("2 readings")) << status.toStdString();
    EXPECT_EQ(form.co2PointCount(), 2);  // the 24 h span holds both
}

// Thousands of junk files: a count and the first few names, not a label
// that squeezes the chart; the tooltip names the rest.
TEST_F(FormHistoryTest, StatusLineCountsFilesNotReadAndNamesTheFirstFew)
{
    for (int i = 0; i < 400; ++i)
        ASSERT_TRUE(writeBytes(dir.filePath(QString("junk%1.csv").arg(i, 3, 10, QChar('0'))), "junk\r\n"));
    shown();
    const QString status = form.LabelStatus->text();
    EXPECT_EQ(status, "0 readings; files not read: 400 (junk000.csv, junk001.csv, junk002.csv, …)");
    const QString tip = form.LabelStatus->toolTip();
    EXPECT_TRUE(tip.contains("junk299.csv")) << tip.toStdString();
    EXPECT_FALSE(tip.contains("junk300.csv"));
    EXPECT_TRUE(tip.endsWith("… and 100 more")) << tip.toStdString();
}

// A file from a machine whose clock was once wrong: its future reading is
// left out and counted, and the spans still end now, with this run's
// readings in view.
TEST_F(FormHistoryTest, FutureDatedReadingIsSkippedAndCountedAndTheSpansEndNow)
{
    ASSERT_TRUE(writeBytes(dir.filePath("odd.csv"), "DateTime, CO2(ppm), Temp(C)\r\n2027/03/01 10:00:00,  700, 21.0\r\n"
                                                    "2026/05/02 11:00:00,  750, 21.0\r\n\r\n"));
    store.append(reading(now() - 10 * Second, 900));
    shown();
    EXPECT_EQ(form.shownRange().to, now());
    EXPECT_EQ(store.size(), 2u);
    EXPECT_EQ(form.co2PointCount(), 2);
    EXPECT_TRUE(form.LabelStatus->text().contains("future-dated readings skipped: 1"))
        << form.LabelStatus->text().toStdString();
}

// The folder is read on a thread of its own: the window goes on answering,
// shows how far the reading is, and closing it calls the reading off.
TEST_F(FormHistoryTest, SavedFilesAreReadWhileTheWindowGoesOn)
{
    QByteArray big = "DateTime, CO2(ppm), Temp(C)\r\n";
    for (int i = 0; i < 100'000; ++i)
        big += QDateTime::fromMSecsSinceEpoch(now() - (100'000 - i) * 2 * Second)
                   .toString("yyyy/MM/dd HH:mm:ss,  700, 21.0\r\n")
                   .toLatin1();
    ASSERT_TRUE(writeBytes(dir.filePath("big.csv"), big));
    form.show();
    EXPECT_TRUE(form.loading());
    EXPECT_EQ(store.size(), 0u);  // nothing merged before the reading ends
    ASSERT_TRUE(test::waitForEvents([&] { return !form.loading(); }, 20000));
    EXPECT_EQ(store.size(), 100'000u);
    EXPECT_EQ(form.LabelStatus->text(), "100000 readings");

    // Reload, then go before the reading ends: the thread is called off.
    form.LoadSavedFiles();
    EXPECT_TRUE(form.LabelStatus->text().contains("reading saved files: ")) << form.LabelStatus->text().toStdString();
}

TEST_F(FormHistoryTest, SpanButtonsChooseTheShownTime)
{
    store.append(reading(now() - 3 * Hour, 700));
    shown();
    struct Row {
        const char* button;
        qint64 length;
    };
    for (const Row& row : {Row{"ButtonSpan0", Hour}, Row{"ButtonSpan1", 6 * Hour}, Row{"ButtonSpan3", 7 * 24 * Hour},
                           Row{"ButtonSpan2", 24 * Hour}}) {
        SCOPED_TRACE(row.button);
        QTest::mouseClick(form.findChild<QPushButton*>(row.button), Qt::LeftButton);
        EXPECT_EQ(form.shownRange().to, now());
        EXPECT_EQ(form.shownRange().to - form.shownRange().from, row.length);
    }
    EXPECT_EQ(form.co2PointCount(), 1);
    form.setSpan(HistorySpan::Hour);
    EXPECT_EQ(form.co2PointCount(), 0);  // three hours ago is out of view
}

// The time axis ends now, where the span does, with its labels at round
// times; it moves on with a live reading.
TEST_F(FormHistoryTest, TimeAxisEndsNowWithTicksAtRoundTimes)
{
    clock.dateTime = QDateTime(QDate(2026, 5, 2), QTime(20, 9, 0));
    store.append(reading(now() - 3 * Hour, 700));
    shown();
    struct Row {
        HistorySpan span;
        int stepMinutes;
    };
    for (const Row& row : {Row{HistorySpan::Hour, 10}, Row{HistorySpan::SixHours, 60}, Row{HistorySpan::Day, 240},
                           Row{HistorySpan::Week, 24 * 60}}) {
        SCOPED_TRACE(static_cast<int>(row.span));
        form.setSpan(row.span);
        const auto axes = form.ChartView1->chart()->axes(Qt::Horizontal);
        ASSERT_EQ(axes.size(), 1);
        auto* axis = qobject_cast<QCategoryAxis*>(axes.front());
        ASSERT_NE(axis, nullptr);
        EXPECT_EQ(static_cast<qint64>(axis->max()), now()) << "the axis ends now";
        EXPECT_EQ(static_cast<qint64>(axis->min()), form.shownRange().from);
        const QStringList labels = axis->categoriesLabels();
        ASSERT_GE(labels.size(), 5);
        for (const QString& label : labels) {
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(axis->endValue(label)));
            const int minute = at.time().hour() * 60 + at.time().minute();
            EXPECT_EQ(minute % row.stepMinutes, 0) << label.toStdString();
            EXPECT_EQ(at.time().second(), 0) << label.toStdString();
        }
    }
    // A live reading moves the end on, once it is a pixel's time ahead.
    form.setSpan(HistorySpan::Day);
    auto* axis = qobject_cast<QCategoryAxis*>(form.ChartView1->chart()->axes(Qt::Horizontal).front());
    const qint64 pixel = static_cast<qint64>(24 * Hour / form.ChartView1->chart()->plotArea().width());
    const qint64 before = now();
    clock.advance(pixel / 4);
    store.append(reading(now(), 720));
    EXPECT_EQ(static_cast<qint64>(axis->max()), before) << "less than a pixel ahead";
    clock.advance(pixel);
    store.append(reading(now(), 730));
    EXPECT_EQ(static_cast<qint64>(axis->max()), now()) << "a pixel ahead";
}

// A new reading is added to the drawn line; the history is not decimated
// again for it.
TEST_F(FormHistoryTest, LiveReadingIsAppendedWithoutRedrawingTheHistory)
{
    for (int i = 0; i < 100; ++i)
        store.append(reading(now() - (100 - i) * 2 * Second, 800 + i));
    shown();
    const int redraws = form.redrawCount();
    const int points = form.co2PointCount();

    clock.advance(2000);
    store.append(reading(now(), 850));
    EXPECT_EQ(form.redrawCount(), redraws);
    EXPECT_EQ(form.co2PointCount(), points + 1);
    EXPECT_EQ(form.shownRange().to, now());
    EXPECT_TRUE(form.readingText(now()).contains("850 ppm")) << form.readingText(now()).toStdString();

    // Above the drawn scale: the axes must grow, so the chart redraws.
    clock.advance(2000);
    store.append(reading(now(), 9000));
    EXPECT_GT(form.redrawCount(), redraws);
    EXPECT_EQ(form.co2PointCount(), points + 2);
}

// Files of both models in one folder: the humidity has a line of its own
// on a 0-100 % axis, made only once a reading has a humidity; a chart of the
// model without humidity has neither. A live humidity gets them too.
TEST_F(FormHistoryTest, HumidityHasItsOwnAxisOnlyWhenThereIsAny)
{
    ASSERT_TRUE(writeBytes(dir.filePath("2026-05-01.csv"),
                           "DateTime, CO2(ppm), Temp(C)\r\n2026/05/01 23:00:00,  700, 21.0\r\n\r\n"));
    shown();
    EXPECT_EQ(form.humidityPointCount(), -1);
    EXPECT_EQ(form.humidityAxis(), nullptr);

    // A live reading with a humidity: the line and its axis come with it.
    clock.advance(2000);
    HistoryPoint live = reading(now(), 800);
    live.humidity = 452;
    store.append(live);
    EXPECT_EQ(form.humidityPointCount(), 1);
    ASSERT_NE(form.humidityAxis(), nullptr);
    EXPECT_EQ(form.humidityAxis()->min(), 0.0);
    EXPECT_EQ(form.humidityAxis()->max(), 100.0);
    EXPECT_TRUE(form.readingText(now()).contains("45.2 %")) << form.readingText(now()).toStdString();
    clock.advance(2000);
    live.msecs = now();
    store.append(live);
    EXPECT_EQ(form.humidityPointCount(), 2);
}

TEST_F(FormHistoryTest, SavedHumidityIsDrawnBesideReadingsWithoutIt)
{
    ASSERT_TRUE(writeBytes(dir.filePath("2026-05-01.csv"),
                           "DateTime, CO2(ppm), Temp(C)\r\n2026/05/01 23:00:00,  700, 21.0\r\n\r\n"));
    ASSERT_TRUE(writeBytes(dir.filePath("2026-05-02.csv"), "DateTime, CO2(ppm), Temp(C), RH(%)\r\n"
                                                           "2026/05/02 08:00:00,  750, 21.5\r\n"
                                                           "2026/05/02 08:00:02,  760, 21.5, 45.2\r\n"
                                                           "2026/05/02 08:00:04,  770, 21.5, 45.3\r\n\r\n"));
    shown();
    EXPECT_EQ(store.size(), 4u);
    EXPECT_EQ(form.co2PointCount(), 4);
    EXPECT_EQ(form.humidityPointCount(), 2);
    ASSERT_NE(form.humidityAxis(), nullptr);
    EXPECT_EQ(form.humidityAxis()->max(), 100.0);
}

TEST_F(FormHistoryTest, HiddenWindowTakesNoTimeForReadingsAndCatchesUpWhenShown)
{
    shown();
    form.hide();
    const int redraws = form.redrawCount();
    store.append(reading(now(), 800));
    EXPECT_EQ(form.redrawCount(), redraws);
    form.show();
    EXPECT_EQ(form.co2PointCount(), 1);
}

TEST_F(FormHistoryTest, CsvExportHoldsExactlyTheShownSpanInTheLogsFormat)
{
    store.append(reading(now() - 2 * Hour, 700));
    store.append(reading(now() - 30 * 60 * Second, 1234));
    shown();
    form.setSpan(HistorySpan::Hour);
    const QString path = dir.filePath("out");
    saveDialog.choices.push_back(path);
    QTest::mouseClick(form.ButtonCsv, Qt::LeftButton);
    ASSERT_EQ(saveDialog.asked.size(), 1u);
    EXPECT_EQ(saveDialog.asked[0].proposedPath, dir.path() + "/2026-05-02 12-00.csv");
    EXPECT_EQ(readBytes(path + ".csv"), "DateTime, CO2(ppm), Temp(C)\r\n2026/05/02 11:30:00, 1234, 21.5\r\n\r\n");
    EXPECT_TRUE(boxes.shown.empty());

    // Replacing a file asks; No keeps it.
    saveDialog.choices.push_back(path + ".csv");
    boxes.answers.push_back(ResultNo);
    form.setSpan(HistorySpan::Day);
    QTest::mouseClick(form.ButtonCsv, Qt::LeftButton);
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(readBytes(path + ".csv"), "DateTime, CO2(ppm), Temp(C)\r\n2026/05/02 11:30:00, 1234, 21.5\r\n\r\n");
}

TEST_F(FormHistoryTest, PngExportWritesAnImageOrSaysItCouldNot)
{
    store.append(reading(now() - Hour, 700));
    shown();
    saveDialog.choices.push_back(dir.filePath("chart"));
    QTest::mouseClick(form.ButtonPng, Qt::LeftButton);
    EXPECT_TRUE(readBytes(dir.filePath("chart.png")).startsWith("\x89PNG\r\n\x1A\n"));
    EXPECT_TRUE(boxes.shown.empty());

    // A file where the folder should be: the error box, nothing written.
    ASSERT_TRUE(writeBytes(dir.filePath("blocker"), "x"));
    saveDialog.choices.push_back(dir.filePath("blocker/chart.png"));
    QTest::mouseClick(form.ButtonPng, Qt::LeftButton);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Error);
    EXPECT_EQ(readBytes(dir.filePath("blocker")), "x");
}

TEST_F(FormHistoryTest, JapaneseLocaleGetsJapaneseTexts)
{
    locale.values().japanese = true;
    shown();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("履歴グラフ"));
    EXPECT_EQ(form.findChild<QPushButton*>("ButtonSpan3")->text(), QString::fromUtf8("7日"));
}

}  // namespace

namespace {

// Anywhere over the plot the pointer shows the reading nearest its time.
TEST_F(FormHistoryTest, PointerOverThePlotShowsTheNearestReading)
{
    store.append(reading(now() - 12 * Hour, 640));
    store.append(reading(now() - 11 * Hour, 1500));
    form.resize(800, 400);
    shown();
    // A change of the active window takes every tip down: it is over first.
    QApplication::setActiveWindow(&form);
    test::runEventsFor(100);
    QChart* chart = form.ChartView1->chart();
    QWidget* viewport = form.ChartView1->viewport();
    auto move = [&](QPointF at) {
        QMouseEvent event(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    QAbstractSeries* co2 = chart->series().last();
    const QPointF atDip = form.ChartView1->mapFromScene(
        chart->mapToScene(chart->mapToPosition(QPointF(double(now() - 12 * Hour + 60 * Second), 100), co2)));
    move(atDip);
    EXPECT_TRUE(form.hoverText().contains("640 ppm")) << form.hoverText().toStdString();
    EXPECT_TRUE(form.hoverText().contains("21.5")) << form.hoverText().toStdString();
    // The pointer rests: the toolkit asks the view for a tip of its own,
    // which has none; the reading must stay up all the same.
    QHelpEvent rest(QEvent::ToolTip, atDip.toPoint(), viewport->mapToGlobal(atDip.toPoint()));
    QCoreApplication::sendEvent(viewport, &rest);
    test::runEventsFor(600);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), form.hoverText());
    move(QPointF(1, 1));  // off the plot
    EXPECT_TRUE(form.hoverText().isEmpty());
}

}  // namespace
