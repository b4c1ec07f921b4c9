// SPDX-License-Identifier: GPL-3.0-or-later
// A year of saved files opened in the history chart, and the same files
// read by a plain C++ CSV reader, each in a process of its own so that
// their memory can be told apart. Prints figures; asserts nothing.
//   history_year_open make FOLDER [DAYS]  writes 365 (or DAYS) daily files
//                                    ending on 2026-12-31, a reading every 5 s
//   history_year_open chart FOLDER   opens them in the chart ("All" span)
//   history_year_open plain FOLDER   reads them into a vector of readings
// `chart` prints the time from the window's show to the whole year drawn,
// the GUI thread's lateness while the files were read (a 5 ms timer), the
// peak resident memory and what stays resident once the chart is drawn,
// and how long the pointer's reading over a day of the summarized months
// takes, the first time (its files read again) and the next.
#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/user_locale.h"
#include "history/form_history.h"
#include "history/history_store.h"
#include "support/test_message_boxes.h"
#include "support/test_save_dialog.h"

using namespace co2;

namespace {

constexpr int Days = 365;
constexpr int Step = 5;  // seconds between readings
const QDateTime End(QDate(2027, 1, 1), QTime(0, 0));

long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

int make(const QString& folder, int days)
{
    QDir().mkpath(folder);
    for (int day = 0; day < days; ++day) {
        const QDate date = End.date().addDays(day - days);
        QByteArray text = "DateTime, CO2(ppm), Temp(C)\r\n";
        text.reserve(86400 / Step * 34);
        const QByteArray datePart = date.toString("yyyy/MM/dd ").toLatin1();
        for (int s = 0; s < 86400; s += Step) {
            int co2 = 600 + static_cast<int>(300 * std::sin((day * 86400.0 + s) / 7000.0));
            if ((day * 86400 + s) % 100'003 < Step)
                co2 = 4000 + day;  // a lone spike now and then
            const int tenths = 215 + static_cast<int>(20 * std::sin(s / 9000.0));
            char line[64];
            const int n = std::snprintf(line, sizeof line, "%02d:%02d:%02d, %4d, %d.%d\r\n", s / 3600, s / 60 % 60,
                                        s % 60, co2, tenths / 10, tenths % 10);
            text += datePart;
            text.append(line, n);
        }
        text += "\r\n";
        QFile file(QDir(folder).filePath(date.toString("yyyy-MM-dd") + ".csv"));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return 1;
    }
    std::printf("wrote %d files, %d readings, into %s\n", days, days * (86400 / Step), qPrintable(folder));
    return 0;
}

// The reference: what a plain program pays to read the same lines into
// memory, with no toolkit, no time zone and no checks beyond the numbers.
struct PlainReading {
    std::int64_t seconds;
    std::int16_t co2;
    std::int16_t tenths;
};

std::int64_t daysFromCivil(int y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097LL + static_cast<int>(doe) - 719468;
}

// "yyyy/MM/dd HH:mm:ss, CO2, t.t": the numbers in order, whatever stands between.
bool parseLine(const char* p, const char* end, PlainReading& out)
{
    int n[9];
    for (int& v : n) {
        while (p < end && (*p < '0' || *p > '9'))
            ++p;
        const auto [next, error] = std::from_chars(p, end, v);
        if (error != std::errc())
            return false;
        p = next;
    }
    out = {daysFromCivil(n[0], static_cast<unsigned>(n[1]), static_cast<unsigned>(n[2])) * 86400 + n[3] * 3600
               + n[4] * 60 + n[5],
           static_cast<std::int16_t>(n[6]), static_cast<std::int16_t>(n[7] * 10 + n[8])};
    return true;
}

int plain(const QString& folder)
{
    const auto started = std::chrono::steady_clock::now();
    const QStringList names = QDir(folder).entryList({"*.csv"}, QDir::Files, QDir::Name);
    std::vector<PlainReading> readings;
    std::string line;
    for (const QString& name : names) {
        std::ifstream in(QDir(folder).filePath(name).toStdString());
        std::getline(in, line);  // the header
        PlainReading r{};
        while (std::getline(in, line))
            if (parseLine(line.data(), line.data() + line.size(), r))
                readings.push_back(r);
    }
    std::sort(readings.begin(), readings.end(),
              [](const PlainReading& a, const PlainReading& b) { return a.seconds < b.seconds; });
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::printf("plain reader: %zu readings in %.0f ms, peak RSS %ld kB, kept RSS %ld kB\n", readings.size(), ms,
                statusKb("VmHWM"), statusKb("VmRSS"));
    return 0;
}

class FixedClock final : public Clock {
public:
    std::uint32_t tickMs() const override { return 0; }
    QDateTime now() const override { return End; }
};

int chart(int argc, char** argv, const QString& folder)
{
    QApplication app(argc, argv);
    HistoryStore store;
    FixedClock clock;
    FixedUserLocale locale;
    test::TestMessageBoxes boxes;
    test::TestSaveDialog dialog;
    HistoryLook look;
    look.dateFormat = "yyyy/mm/dd";
    look.saveFolder = folder + "/";
    TFormHistory form(HistoryParts{store, clock, locale, boxes, dialog, [&] { return look; }});
    form.resize(1000, 500);
    form.setSpan(HistorySpan::All);
    const long before = statusKb("VmRSS");

    // The GUI thread's lateness: how much later than due a 5 ms timer fires.
    std::vector<double> late;
    QElapsedTimer since;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        late.push_back(std::max(0.0, static_cast<double>(since.nsecsElapsed()) / 1e6 - 5.0));
        since.restart();
    });

    QElapsedTimer shown;
    shown.start();
    form.show();
    since.start();
    tick.start(5);
    while (form.loading())
        app.processEvents(QEventLoop::AllEvents, 5);
    tick.stop();
    const QPixmap drawn = form.ChartView1->grab();  // the year, painted
    const double ms = static_cast<double>(shown.nsecsElapsed()) / 1e6;
    const long peak = statusKb("VmHWM");
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 500)
        app.processEvents(QEventLoop::AllEvents, 50);
    const long kept = statusKb("VmRSS");
    // The pointer over a summarized day: its files read again, then kept.
    QElapsedTimer hover;
    hover.start();
    const qint64 old = End.addDays(-100).toMSecsSinceEpoch() + 12 * 3600 * 1000LL;
    const bool found = !form.readingText(old).isEmpty();
    const double firstHoverMs = static_cast<double>(hover.nsecsElapsed()) / 1e6;
    hover.restart();
    form.readingText(old + 60 * 1000);
    const double nextHoverMs = static_cast<double>(hover.nsecsElapsed()) / 1e6;
    std::sort(late.begin(), late.end());
    const double median = late.empty() ? 0 : late[late.size() / 2];
    const double longest = late.empty() ? 0 : late.back();
    std::printf("chart: %zu readings shown in %.0f ms (%d points drawn), GUI lateness median %.1f ms, longest %.1f ms; "
                "RSS before %ld kB, peak %ld kB, kept %ld kB; pointer over an older day %.1f ms, then %.1f ms%s\n",
                store.size(), ms, form.co2PointCount(), median, longest, before, peak, kept, firstHoverMs, nextHoverMs,
                found ? "" : " (no reading)");
    return drawn.isNull() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: history_year_open make FOLDER [DAYS] | chart FOLDER | plain FOLDER\n");
        return 2;
    }
    const std::string mode = argv[1];
    const QString folder = QString::fromLocal8Bit(argv[2]);
    if (mode == "make")
        return make(folder, argc == 4 ? std::max(1, std::atoi(argv[3])) : Days);
    if (mode == "plain")
        return plain(folder);
    if (mode == "chart") {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return chart(argc, argv, folder);
    }
    std::fprintf(stderr, "history_year_open: no mode %s\n", mode.c_str());
    return 2;
}
