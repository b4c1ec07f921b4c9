#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <sys/stat.h>

#include "sensor/sensor_link.h"
#include "session_fixture.h"

using namespace co2;
using co2::test::SessionFixture;

// A settings name where no file can be read: the program runs on the
// defaults of an empty file, so it opens the USB sensor (the record's
// initial values would have chosen TCP input), and tells the user once the
// sensor is open, so that the box does not hold up the monitoring. So it
// does for a file it reads but will not write into.
TEST(UnreadableSettingsStartTest, OpensTheSensorAndThenTellsOfTheFile)
{
    struct Case {
        const char* name;
        bool (*make)(const QString& path);
        const char* told;  // the start of the box's text, before the path
    };
    const Case cases[] = {
        {"folder", [](const QString& path) { return QDir().mkdir(path); }, "Cannot read : "},
        {"named_pipe", [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         "Cannot read : "},
        // read, but never written: the user's changes would not be kept
        {"bytes_that_are_no_text",
         [](const QString& path) {
             QFile file(path);
             const QByteArray nul("[Option]\r\nALM1=9\0\r\n", 19);
             return file.open(QIODevice::WriteOnly) && file.write(nul) == nul.size();
         },
         "Cannot write : "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        const QString path = f.dir.filePath("co2monitor.ini");
        ASSERT_TRUE(c.make(path));
        bool openWhenTold = false;
        f.onProblem = [&] { openWhenTold = f.session->sensors().SensorOpen(); };
        f.start();

        EXPECT_TRUE(f.session->sensors().SensorOpen());
        ASSERT_EQ(f.problems.size(), 1u);
        EXPECT_EQ(f.problems[0].kind, ProblemKind::SettingsFile);
        EXPECT_EQ(f.problems[0].message.text, QString::fromUtf8(c.told) + path);
        EXPECT_EQ(f.problems[0].message.kind, MessageKind::Error);
        EXPECT_TRUE(openWhenTold);
    }
}
