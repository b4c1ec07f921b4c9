#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include "core/frame_processor.h"
#include "history/form_history.h"
#include "history/history_store.h"
#include "support/program_fixture.h"
#include "window/history_window_maker.h"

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

// The chart as the programs make it, from the chart module: the window with
// its chart opens from the menu. A module that is missing (by its path, or in
// every library folder), is no library, or
// is a library of the program's without the chart's entry is a box that says
// so, each time the chart is asked for, and the program goes on with its
// readings.
TEST(ProgramHistoryTest, TheChartComesFromItsModuleAndAModuleThatCannotBeLoadedIsABox)
{
    QTemporaryDir dir;
    QFile notALibrary(dir.filePath("libco2chart.so"));
    ASSERT_TRUE(notALibrary.open(QIODevice::WriteOnly));
    notALibrary.write("not a library\n");
    notALibrary.close();
    struct Case {
        const char* name;
        QString module;
        const char* reason;  // in the box; none: the chart opens
    };
    const Case cases[] = {
        {"the built module", QString::fromLatin1(ChartModuleFile), nullptr},
        {"missing", dir.filePath("missing/libco2chart.so"), "cannot open shared object file"},
        {"in no library folder", QStringLiteral("libco2chart-gone.so"),
         "libco2chart-gone.so is in none of the program's library folders ("},
        {"not a library", notALibrary.fileName(), "libco2chart.so"},
        {"another module", QStringLiteral("libco2mqtt.so"), "not a module of this program's version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f({SimulatedDevice{}}, {}, QStringLiteral("co2monitor"), nullptr,
                         HistoryWindowFromModule(c.module));
        f.start();
        sendReading(f, 812);
        for (int asked = 1; asked <= 2; ++asked) {
            historyItem(f)->trigger();
            QWidget* chart = nullptr;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->objectName() == QLatin1String("FormHistory"))
                    chart = window;
            if (!c.reason) {
                ASSERT_NE(chart, nullptr);
                EXPECT_TRUE(chart->isVisible());
                EXPECT_STREQ(chart->metaObject()->className(), "co2::TFormHistory");
                EXPECT_NE(chart->findChild<QWidget*>(QStringLiteral("ChartView1")), nullptr);
                EXPECT_TRUE(f.boxes.shown.empty());
                continue;
            }
            EXPECT_EQ(chart, nullptr);
            ASSERT_EQ(f.boxes.shown.size(), std::size_t(asked));
            const QString text = f.boxes.shown.back().text;
            EXPECT_TRUE(text.startsWith("The history chart cannot be opened:\r\n")) << text.toStdString();
            EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
            EXPECT_EQ(f.boxes.shown.back().kind, MessageKind::Error);
        }
        sendReading(f, 913);
    }
}

}  // namespace
