#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>

#include "core/frame_processor.h"
#include "history/form_history.h"
#include "history/history_store.h"
#include "support/program_fixture.h"

using namespace co2;
using co2::test::PlainFrame;
using co2::test::ProgramFixture;

namespace {

void sendReading(ProgramFixture& f, unsigned ppm)
{
    f.sendFrame(PlainFrame(ItemTemperature, 4745));
    f.sendFrame(PlainFrame(ItemCo2, ppm));
    const QString text = FormatCo2Text(float(ppm));
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.program->session().reading().Co2Text == text; }));
}

QAction* historyItem(ProgramFixture& f)
{
    const QList<QAction*> items = f.main().PopupMenu1().actions();
    return items.at(items.size() - 2);  // just before Exit
}

// Yesterday's run with "/S" wrote its nightly file; today's run shows those
// readings in the chart beside its own, and keeps the chart's place.
TEST(ProgramHistoryTest, YesterdaysSavedReadingsAreInTheChartAfterARestart)
{
    QByteArray nightly;
    {
        ProgramFixture yesterday({SimulatedDevice{}}, {"/S"});
        yesterday.start();
        yesterday.clock.dateTime = QDateTime(QDate(2026, 12, 14), QTime(23, 59, 0));
        for (unsigned i = 0; i < 11; ++i) {
            sendReading(yesterday, 600 + i);
            yesterday.clock.advance(2000);
        }
        yesterday.clock.dateTime = QDateTime(QDate(2026, 12, 15), QTime(0, 0, 10));
        sendReading(yesterday, 700);
        QFile file(yesterday.dir.filePath("2026-12-14.csv"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        nightly = file.readAll();
        // The run's own readings reached the chart from the log's stream.
        EXPECT_EQ(yesterday.program->session().history().size(), 12u);
    }

    ProgramFixture today;
    QFile copy(today.dir.filePath("2026-12-14.csv"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(nightly);
    copy.close();
    today.clock.dateTime = QDateTime(QDate(2026, 12, 15), QTime(9, 0, 0));
    today.start();
    sendReading(today, 812);

    EXPECT_EQ(historyItem(today)->text(), "History chart(&H)");
    historyItem(today)->trigger();
    TFormHistory& chart = today.chart();
    ASSERT_TRUE(chart.isVisible());
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return !chart.loading(); }));  // read in the background
    EXPECT_EQ(today.program->session().history().size(), 12u);               // 11 of yesterday, 1 of today
    EXPECT_EQ(chart.co2PointCount(), 12);                                    // all inside the 24 h span
    EXPECT_TRUE(
        chart.readingText(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 20)).toMSecsSinceEpoch()).contains("610 ppm"));

    // A move counts once the stored place has been seen on screen.
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return today.main().windowPlacesSettled(); }));
    chart.move(123, 234);
    today.main().close();
    QFile settings(today.dir.filePath("co2monitor.ini"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf16(reinterpret_cast<const char16_t*>(settings.readAll().constData() + 2));
    EXPECT_TRUE(saved.contains("HistoryLeft=123")) << saved.toStdString();
}

}  // namespace
