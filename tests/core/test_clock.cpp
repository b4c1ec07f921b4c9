#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <ctime>

#include "core/clock.h"

using namespace co2;

namespace {

// Sets TZ for a scope and gives the old one back.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

}  // namespace

// The system clock looks the offset from UTC up once a second: the local
// date and time it gives are still those of the zone in effect, also when
// the zone changes while the program runs (from the next second on).
TEST(SystemClockTest, LocalTimeFollowsTheZone)
{
    const char* zones[] = {"UTC0", "JST-9", "NST3:30NDT,M3.2.0,M11.1.0", "CET-1CEST,M3.5.0,M10.5.0/3"};
    for (const char* zone : zones) {
        SCOPED_TRACE(zone);
        ZoneScope scope(zone);
        SystemClock clock;  // a zone changed within a second shows from the next one
        QDateTime reference;
        QDateTime now;
        // Both read within one second (retried should a second end between).
        for (int attempt = 0; attempt < 5; ++attempt) {
            now = clock.now();
            reference = QDateTime::currentDateTime();
            if (reference.toSecsSinceEpoch() == now.toSecsSinceEpoch())
                break;
        }
        EXPECT_EQ(now.offsetFromUtc(), reference.offsetFromUtc());
        EXPECT_EQ(now.date(), reference.date());
        EXPECT_EQ(now.time().hour(), reference.time().hour());
        EXPECT_EQ(now.time().minute(), reference.time().minute());
        EXPECT_EQ(now.time().second(), reference.time().second());
    }
}
