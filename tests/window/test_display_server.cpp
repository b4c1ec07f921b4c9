#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>
#include <optional>

#include "history/form_history.h"
#include "log/form_report.h"
#include "settings/form_option.h"
#include "support/program_fixture.h"

using namespace co2;
using co2::test::PlainFrame;
using co2::test::ProgramFixture;

// The program's windows on a real display server, run by
// wayland_session.sh: on a Wayland compositor and on an X server. Both runs
// leave the main window's picture as the server shows it in
// CO2_TEST_PICTURE_OUT, for the script to hold the two side by side.
// Skipped on the offscreen platform, which has no server to ask.

namespace {

bool onDisplayServer()
{
    const QString platform = QGuiApplication::platformName();
    return platform.startsWith(QLatin1String("wayland")) || platform == QLatin1String("xcb");
}

// Everything the toolkit and the program say while the test runs.
struct HeardMessages {
    HeardMessages() { previous = qInstallMessageHandler(&HeardMessages::hear); }
    ~HeardMessages() { qInstallMessageHandler(previous); }
    static void hear(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        lines() << (context.category ? QString::fromLatin1(context.category) + QStringLiteral(": ") : QString()) + text;
    }
    static QStringList& lines()
    {
        static QStringList heard;
        return heard;
    }
    QtMessageHandler previous = nullptr;
};

// Where the picture `part` stands inside `whole`, pixel for pixel.
std::optional<QPoint> findPicture(const QImage& whole, const QImage& part)
{
    const QImage w = whole.convertToFormat(QImage::Format_RGB32);
    const QImage p = part.convertToFormat(QImage::Format_RGB32);
    const int rowBytes = p.width() * 4;
    for (int y = 0; y + p.height() <= w.height(); ++y) {
        for (int x = 0; x + p.width() <= w.width(); ++x) {
            bool same = true;
            for (int row = 0; row < p.height() && same; ++row)
                same = memcmp(w.constScanLine(y + row) + x * 4, p.constScanLine(row), rowBytes) == 0;
            if (same)
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

// The compositor's own picture of its output: Wayland gives a client no
// way to read another surface, so the compositor's screenshot tool is asked.
QImage compositorPicture()
{
    QTemporaryDir folder;
    QProcess shooter;
    shooter.setWorkingDirectory(folder.path());
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    // The compositor answers only while this program serves its own
    // surfaces, so the event loop runs while the tool waits.
    if (!ProgramFixture::waitFor([&] { return shooter.state() == QProcess::NotRunning; }, 20000))
        return {};
    const QStringList shots = QDir(folder.path()).entryList({QStringLiteral("*.png")});
    return shots.isEmpty() ? QImage() : QImage(folder.filePath(shots.first()));
}

// The main window's client area as the display server shows it.
QImage shownPicture(QWidget& window)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return window.screen()->grabWindow(window.winId()).toImage();
    const QImage drawn = window.grab().toImage();
    const QImage output = compositorPicture();
    const std::optional<QPoint> at = findPicture(output, drawn);
    return at ? output.copy(QRect(*at, drawn.size())) : QImage();
}

void openAndClose(ProgramFixture& f, int menuItem, QWidget& window, const std::function<void()>& close)
{
    f.main().PopupMenu1().actions().at(menuItem)->trigger();
    EXPECT_TRUE(ProgramFixture::waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }))
        << "not shown: " << window.metaObject()->className();
    close();
    EXPECT_TRUE(ProgramFixture::waitFor([&] { return !window.isVisible(); }))
        << "not closed: " << window.metaObject()->className();
}

}  // namespace

TEST(DisplayServerTest, WindowsOpenAndCloseAndTheReadingIsShown)
{
    if (!onDisplayServer())
        GTEST_SKIP() << "no display server (wayland_session.sh runs this on one)";
    HeardMessages heard;
    ProgramFixture f;
    f.writeSettings("[Option]\r\nDevNumChgMsg=0\r\nMainTop=40\r\nMainLeft=40\r\nMainWidth=521\r\nMainHeight=224\r\n");
    f.start();
    QSignalSpy drawn(&f.main(), &TFormMain::readingDrawn);
    f.sendFrame(PlainFrame(ItemTemperature, 4745));
    f.sendFrame(PlainFrame(ItemCo2, 1234));
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return drawn.count() > 0; }));
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.main().windowHandle()->isExposed(); }));

    enum { ItemOption = 0, ItemReport = 1, ItemHistory = 6 };
    TFormOption& options = f.main().formOption();
    openAndClose(f, ItemOption, options, [&] { options.reject(); });
    TFormReport& report = f.main().formReport();
    openAndClose(f, ItemReport, report, [&] { report.close(); });
    QWidget& history = f.chart();
    openAndClose(f, ItemHistory, history, [&] { history.close(); });

    // The companions are gone from the output: what it shows of the main
    // window is what the window drew.
    ProgramFixture::settle(300);
    const QImage picture = shownPicture(f.main());
    ASSERT_FALSE(picture.isNull()) << "the main window's picture was not found on the display server";
    const QString out = qEnvironmentVariable("CO2_TEST_PICTURE_OUT");
    if (!out.isEmpty()) {
        EXPECT_TRUE(picture.save(out));
    }

    // Nothing asked of the platform that it does not have. The test runs
    // without a session bus, which the program says once.
    for (const QString& line : HeardMessages::lines()) {
        if (!line.contains(QLatin1String("Desktop notices are not shown: no session bus")))
            ADD_FAILURE() << "said: " << line.toStdString();
    }
}
