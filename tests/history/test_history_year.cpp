#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <map>

#include "core/user_locale.h"
#include "history/form_history.h"
#include "history/history_store.h"
#include "settings/settings_test_files.h"
#include "support/event_wait.h"
#include "support/test_clock.h"
#include "support/test_message_boxes.h"
#include "support/test_save_dialog.h"

using namespace co2;
using co2::test::writeBytes;

namespace {

constexpr qint64 Second = 1000;
constexpr qint64 Day = 24 * 3600 * Second;
constexpr int Days = 365;

struct Reading {
    qint64 msecs;
    int co2;
    int tenths;
    QByteArray line;  // as written
};

// A year of nightly files, each with twenty minutes of readings every 5 s
// (the rest of the day the sensor was off), and on every tenth day a lone
// spike and a lone dip that a mean of their minute would hide.
class HistoryYearTest : public ::testing::Test {
protected:
    HistoryYearTest()
    {
        clock.dateTime = QDateTime(QDate(2026, 5, 2), QTime(12, 0, 0));
        look.saveFolder = dir.path() + "/";
        look.dateFormat = "yyyy/mm/dd";
        for (int d = Days; d >= 0; --d) {
            const QDate date = clock.dateTime.date().addDays(-d);
            QByteArray text = "DateTime, CO2(ppm), Temp(C)\r\n";
            for (int i = 0; i < 240; ++i) {
                const QDateTime at(date, QTime(10, 0).addSecs(5 * i));
                int co2 = 500 + (i * 7 + d) % 300;
                if (d % 10 == 0 && i == 91)
                    co2 = 4000 + d;
                if (d % 10 == 5 && i == 146)
                    co2 = 250;
                const int tenths = 200 + (i + d) % 30;
                readings.push_back({at.toMSecsSinceEpoch(), co2, tenths, {}});
                char fields[32];
                std::snprintf(fields, sizeof fields, ", %4d, %d.%d\r\n", co2, tenths / 10, tenths % 10);
                const QByteArray line = at.toString("yyyy/MM/dd HH:mm:ss").toLatin1() + fields;
                text += line;
                lines += line;
                readings.back().line = line;
            }
            EXPECT_TRUE(writeBytes(dir.filePath(date.toString("yyyy-MM-dd") + ".csv"), text + "\r\n"));
        }
    }

    qint64 now() const { return clock.dateTime.toMSecsSinceEpoch(); }
    TFormHistory& shown()
    {
        form.resize(900, 450);
        form.show();
        EXPECT_TRUE(test::waitForEvents([&] { return !form.loading(); }, 30000));
        return form;
    }
    QList<QPointF> drawnCo2() const
    {
        return static_cast<QLineSeries*>(form.ChartView1->chart()->series().last())->points();
    }

    QTemporaryDir dir;
    std::vector<Reading> readings;  // oldest first, as written
    QByteArray lines;               // every reading line, as written
    test::TestClock clock;
    FixedUserLocale locale;
    test::TestMessageBoxes boxes;
    test::TestSaveDialog saveDialog;
    HistoryLook look;
    HistoryStore store;
    TFormHistory form{HistoryParts{store, clock, locale, boxes, saveDialog, [this] { return look; }}};
};

// The year in columns of whole periods: in each, the chart draws the lowest
// and the highest reading there, each at its own time, and nothing where
// there was none; the store holds whole only the last days' readings.
TEST_F(HistoryYearTest, YearShowsEachColumnsLowestAndHighestReading)
{
    shown();
    form.setSpan(HistorySpan::All);
    EXPECT_EQ(store.size(), readings.size());
    EXPECT_LT(store.all().size(), 10u * 240) << "older readings are kept as summaries";
    EXPECT_EQ(form.LabelStatus->text(), QString("%1 readings").arg(readings.size()));

    const int buckets = std::max(static_cast<int>(form.ChartView1->chart()->plotArea().width()), 300);
    const PeriodColumns columns = PeriodColumnsFor(form.shownRange(), buckets);
    std::map<qint64, std::pair<int, int>> want;  // column: lowest, highest
    std::map<qint64, int> valueAt;
    for (const Reading& r : readings) {
        auto [it, fresh] = want.try_emplace(columns.columnOf(r.msecs), r.co2, r.co2);
        it->second = {std::min(it->second.first, r.co2), std::max(it->second.second, r.co2)};
        valueAt[r.msecs] = r.co2;
    }
    std::map<qint64, std::pair<int, int>> got;
    for (const QPointF& p : drawnCo2()) {
        const auto msecs = static_cast<qint64>(p.x());
        const int co2 = static_cast<int>(p.y());
        ASSERT_TRUE(valueAt.count(msecs) && valueAt[msecs] == co2) << "no reading of " << co2 << " at " << msecs;
        auto [it, fresh] = got.try_emplace(columns.columnOf(msecs), co2, co2);
        it->second = {std::min(it->second.first, co2), std::max(it->second.second, co2)};
    }
    EXPECT_EQ(got, want);
    EXPECT_GE(
        std::max_element(got.begin(), got.end(), [](auto& a, auto& b) { return a.second.second < b.second.second; })
            ->second.second,
        4000 + Days - Days % 10);
}

// The whole year saved as CSV is every line of the files, in their order,
// with the live reading that came after the load at the end.
TEST_F(HistoryYearTest, SavedYearAndLiveReadingsExportToTheFilesLines)
{
    shown();
    clock.advance(5 * Second);
    store.append({now(), 812, 214, 0});
    EXPECT_EQ(store.size(), readings.size() + 1);
    EXPECT_TRUE(form.readingText(now()).contains("812 ppm")) << form.readingText(now()).toStdString();
    form.setSpan(HistorySpan::All);
    const QByteArray live = clock.dateTime.toString("yyyy/MM/dd HH:mm:ss").toLatin1() + ",  812, 21.4\r\n";
    EXPECT_EQ(form.shownCsvBytes(), "DateTime, CO2(ppm), Temp(C)\r\n" + lines + live + "\r\n");

    // A week: the readings held whole, the same way.
    form.setSpan(HistorySpan::Week);
    QByteArray week;
    for (const Reading& r : readings)
        if (r.msecs >= form.shownRange().from)
            week += r.line;
    EXPECT_EQ(form.shownCsvBytes(), "DateTime, CO2(ppm), Temp(C)\r\n" + week + live + "\r\n");
}

// A file of the summarized year gone since the load: the save says which
// and writes nothing, rather than a year with a day missing.
TEST_F(HistoryYearTest, SaveOfTheYearWithAFileGoneSaysSoAndWritesNothing)
{
    shown();
    form.setSpan(HistorySpan::All);
    const QString gone = clock.dateTime.date().addDays(-100).toString("yyyy-MM-dd") + ".csv";
    ASSERT_TRUE(QFile::remove(dir.filePath(gone)));
    saveDialog.choices.push_back(dir.filePath("year"));
    QTest::mouseClick(form.ButtonCsv, Qt::LeftButton);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Error);
    EXPECT_TRUE(boxes.shown[0].text.contains(gone)) << boxes.shown[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("year.csv")));
}

// The pointer over a summarized month shows the reading nearest its time,
// read again from its file: a spike at its second, and across a night the
// later of two readings when it is the nearer.
TEST_F(HistoryYearTest, PointerOverOlderMonthsShowsTheNearestReading)
{
    shown();
    form.setSpan(HistorySpan::All);
    const QDate spikeDay = clock.dateTime.date().addDays(-200);
    const qint64 spike = QDateTime(spikeDay, QTime(10, 7, 35)).toMSecsSinceEpoch();
    struct Row {
        const char* name;
        qint64 pointer;
        QString shows;
    };
    const QDate day = clock.dateTime.date().addDays(-123);
    for (const Row& row : {
             Row{"at the spike", spike + 2 * Second, spikeDay.toString("yyyy/MM/dd") + " 10:07:35  CO2 4200 ppm"},
             Row{"late evening", QDateTime(day, QTime(21, 0)).toMSecsSinceEpoch(),
                 day.toString("yyyy/MM/dd") + " 10:19:55"},
             Row{"small hours", QDateTime(day.addDays(1), QTime(0, 30)).toMSecsSinceEpoch(),
                 day.addDays(1).toString("yyyy/MM/dd") + " 10:00:00"},
         }) {
        SCOPED_TRACE(row.name);
        const QString text = form.readingText(row.pointer);
        EXPECT_TRUE(text.startsWith(row.shows)) << text.toStdString();
    }
}

// Files that are no log among a year of them: named or counted as before,
// and every reading of the others still there.
TEST_F(HistoryYearTest, BrokenFilesAmongTheYearAreNamedAndLoseNothing)
{
    ASSERT_TRUE(writeBytes(dir.filePath("2025-09-09 10-00.csv"), "\x01\x02 no log"));
    ASSERT_TRUE(writeBytes(dir.filePath("2025-09-10 10-00.csv"), "D0,D1,D2,D3,D4,D5,D6,D7, Time\r\n\r\n"));
    // A save that holds a copy of a reading, and one line that did not parse.
    const qsizetype copied = lines.indexOf("2025/09/11 10:00:00");
    ASSERT_GE(copied, 0);
    ASSERT_TRUE(writeBytes(dir.filePath("2025-09-11 10-00.csv"),
                           "DateTime, CO2(ppm), Temp(C)\r\n2025/09/11 09:59:00, 7x0, 21.0\r\n"
                               + lines.mid(copied, lines.indexOf('\n', copied) + 1 - copied) + "\r\n"));
    shown();
    const QString status = form.LabelStatus->text();
    EXPECT_EQ(status, QString("%1 readings; RAW files skipped: 1; unreadable lines skipped: 1; "
                              "files not read: 1 (2025-09-09 10-00.csv)")
                          .arg(readings.size()));
}

}  // namespace
