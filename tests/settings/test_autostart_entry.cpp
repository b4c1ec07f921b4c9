/*
 * Checks the desktop entry that starts the program at login, first through the functions that
 * build, write and remove it, then through the option dialog. The fixture points XDG_CONFIG_HOME
 * at a temporary folder, and single tests override that for a while to reach the fallback and the
 * failure path. In the dialog test, settings go from the file into the model, the boxes are
 * clicked, and OK must carry them to the model and the entry, with error texts collected by
 * QuietPorts.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/user_locale.h"
#include "settings/autostart_entry.h"
#include "settings/form_option.h"
#include "settings/option_desktop_rows.h"
#include "settings/option_dialog_ports.h"
#include "settings/settings_file.h"
#include "settings/settings_model.h"
#include "support/scoped_env.h"

using namespace co2;
using co2::test::ScopedEnv;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // The marker makes a comparison with expected bytes fail visibly when the entry can't be
    // opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// desktop-file-validate's verdict: empty when the file passes.
std::optional<QString> validatorComplaints(const QString& path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // No value means there is no verdict, which the caller must tell apart from the empty string
    // of a pass.
    if (tool.isEmpty())
        return std::nullopt;
    QProcess validate;
    validate.start(tool, {path});
    // Blocks for up to 30 seconds and needs no event loop; the output is read after that.
    validate.waitForFinished(30000);
    const QString output = QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError());
    // Text printed along with exit code 0 is still returned, so a mere warning fails the test too.
    return validate.exitCode() == 0 && output.trimmed().isEmpty() ? QString() : output;
}

// Only what the desktop rows use of the ports: the settings file and boxes.
class QuietPorts final : public OptionDialogPorts {
public:
    void BlankWarningLamp() override {}
    void BlankTime() override {}
    void BlankTemperature() override {}
    void DrawWaitingScreen() override {}
    void ResetLog() override {}
    void ClearTemperatureText() override {}
    void ScanSensors() override {}
    void OpenSensor(int) override {}
    void CloseSensor() override {}
    bool SensorOpen() const override { return true; }
    bool ConnectRemoteSensor(const QString&, int) override { return true; }
    bool OpeningPorts() const override { return false; }
    // Runs the callback before returning, so work handed over here doesn't wait for a later turn
    // of the event loop.
    void GiveUpOpening(std::function<void()> then) override { then(); }
    void DisconnectRemoteSensor() override {}
    bool StartRelayServer(int) override { return true; }
    void StopRelayServer() override {}
    void ShowSensorNotFound(QWidget*) override {}
    void ShowTcpClientOpenError(QWidget*) override {}
    void ShowTcpServerOpenError(QWidget*) override {}
    // Keeps the text instead of opening a box, so a test can count and read the messages and
    // nobody has to close one.
    void ShowError(QWidget*, const QString& text) override { boxes << text; }
    QRect MainWindowFrame() const override { return QRect(100, 100, 825, 361); }
    QRect MainWindowWorkArea() const override { return QRect(0, 0, 1920, 1040); }
    QString SettingsFile() const override { return file; }

    QString file;
    QStringList boxes;
};

class AutostartTest : public ::testing::Test {
protected:
    // Must stay above config, whose initializer calls home.filePath. Destruction runs the other
    // way round, so config is gone before the folder is deleted.
    QTemporaryDir home;
    ScopedEnv config{"XDG_CONFIG_HOME", home.filePath(QStringLiteral("config"))};
};

}  // namespace

TEST_F(AutostartTest, EntryBytesQuoteThePathsAndPassTheValidator)
{
    struct Case {
        QString program;
        QString settings;
        const char* exec;
    };
    // In the second case quoting puts a backslash before each quote, dollar sign, backquote and
    // backslash, and the escaping of string values then doubles those backslashes: $HOME becomes
    // \\$HOME, and the single backslash in a\b becomes four. The percent sign is doubled because a
    // single one starts a field code.
    const Case cases[] = {
        {"/usr/bin/co2monitor", "/home/a/.config/co2monitor/co2monitor.ini",
         R"(Exec="/usr/bin/co2monitor" "/home/a/.config/co2monitor/co2monitor.ini")"},
        // Blanks, a percent sign, and what the shell or the quoting would take.
        {"/opt/co2 monitor/co2monitor", "/tmp/100% \"my\" $HOME `x` a\\b.ini",
         R"(Exec="/opt/co2 monitor/co2monitor" "/tmp/100%% \\"my\\" \\$HOME \\`x\\` a\\\\b.ini")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.toStdString());
        const QByteArray bytes = AutostartFileBytes(c.program, c.settings);
        EXPECT_EQ(bytes, QByteArray("[Desktop Entry]\n"
                                    "Type=Application\n"
                                    "Name=CO2 monitor\n"
                                    "Comment=Shows the CO2 level of the room\n")
                             + c.exec
                             + "\n"
                               "Icon=co2monitor\n"
                               "Terminal=false\n"
                               "Categories=Utility;\n");
        QString error;
        // Both cases write to the same path, so the second replaces the entry of the first.
        ASSERT_TRUE(SetAutostart(true, c.program, c.settings, error)) << error.toStdString();
        EXPECT_EQ(AutostartFilePath(), home.filePath(QStringLiteral("config/autostart/co2monitor.desktop")));
        EXPECT_EQ(readAll(AutostartFilePath()), bytes);
        const std::optional<QString> complaints = validatorComplaints(AutostartFilePath());
        // The skip leaves the whole test, not just this round, so the byte and path checks come
        // before it.
        if (!complaints)
            GTEST_SKIP() << "desktop-file-validate is not installed (Debian package desktop-file-utils)";
        EXPECT_EQ(*complaints, QString());
    }
    // A line break would end the Exec line early, so such a path must yield no bytes at all.
    EXPECT_TRUE(AutostartFileBytes(QStringLiteral("/usr/bin/co2monitor"), QStringLiteral("/tmp/a\nb.ini")).isEmpty());
}

TEST_F(AutostartTest, RemovingTheEntryAndTheDefaultFolder)
{
    QString error;
    ASSERT_TRUE(SetAutostart(true, QStringLiteral("/usr/bin/co2monitor"), QString(), error));
    EXPECT_TRUE(AutostartFileExists());
    // Removal needs neither path: both are passed empty and the entry still goes.
    ASSERT_TRUE(SetAutostart(false, QString(), QString(), error));
    EXPECT_FALSE(AutostartFileExists());
    EXPECT_TRUE(SetAutostart(false, QString(), QString(), error)) << "nothing there to remove is no failure";

    // With no value, or with a relative one, which the XDG Base Directory Specification says to
    // ignore, the folder must fall back to .config in the home directory.
    for (const std::optional<QString>& value : {std::optional<QString>(), std::optional<QString>("relative/dir")}) {
        // Lasts for one round. The folder is only asked for here, so nothing is written under the
        // real home.
        const ScopedEnv unset("XDG_CONFIG_HOME", value);
        EXPECT_EQ(AutostartFolder(), QDir::homePath() + QStringLiteral("/.config/autostart"));
    }
}

TEST_F(AutostartTest, DialogRowsShowTheEntryAndApplyAtOkEvenWhenTheEntryFails)
{
    QTemporaryDir dir;
    FixedUserLocale locale;
    SettingsModel model;
    QuietPorts ports;
    ports.file = dir.filePath(QStringLiteral("co2monitor.ini"));
    // The fresh folder holds no settings file yet, so the first checks of the boxes see the
    // defaults.
    model.update([&](Settings& s) { LoadSettings(s, ports.file, locale); });
    TFormOption dialog(model, locale);
    // The dialog gets a plain pointer; ports is declared before it and so outlives it.
    dialog.setPorts(&ports);
    OptionDesktopRows& rows = dialog.desktopRows();

    // The rows sit below the other controls and above the buttons.
    EXPECT_GT(rows.CheckBoxNotify->y(), rows.CheckBoxTrayIcon->y());
    // bottom() is the last pixel row inside, y + height - 1: a box at y 300 with height 20 ends at
    // 319, so the button may start at 320.
    EXPECT_GT(dialog.ButtonOK->y(), rows.CheckBoxAutostart->geometry().bottom());
    EXPECT_LE(dialog.ButtonOK->geometry().bottom(), dialog.height());

    dialog.show();
    EXPECT_TRUE(rows.CheckBoxTrayIcon->isChecked());
    EXPECT_FALSE(rows.CheckBoxCloseToTray->isChecked());
    EXPECT_TRUE(rows.CheckBoxNotify->isChecked());
    EXPECT_FALSE(rows.CheckBoxAutostart->isChecked());

    rows.CheckBoxCloseToTray->setChecked(true);
    rows.CheckBoxNotify->setChecked(false);
    rows.CheckBoxAutostart->setChecked(true);
    // The click is delivered before mouseClick returns, so the checks can follow without waiting.
    QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);
    EXPECT_TRUE(model.settings().Option.CloseToTray);
    EXPECT_FALSE(model.settings().Notify.Enable);
    // Searching for the plain path works as long as the temporary folder's name has nothing in it
    // that the entry would escape.
    EXPECT_TRUE(readAll(AutostartFilePath()).contains(ports.file.toUtf8())) << "it starts with this settings file";
    EXPECT_TRUE(ports.boxes.isEmpty());

    dialog.show();
    EXPECT_TRUE(rows.CheckBoxAutostart->isChecked()) << "the box shows the entry is there";
    rows.CheckBoxAutostart->setChecked(false);
    QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);
    EXPECT_FALSE(AutostartFileExists());

    // A config folder that is a file: no entry can be made there.
    QFile blocker(home.filePath(QStringLiteral("blocked")));
    // Opening for writing creates the file. No folder can be made beneath a regular file, not even
    // by root, whom a read-only folder wouldn't stop.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    const ScopedEnv blocked("XDG_CONFIG_HOME", blocker.fileName());
    dialog.show();
    rows.CheckBoxAutostart->setChecked(true);
    rows.CheckBoxTrayIcon->setChecked(false);
    QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);
    // Stops here on a wrong count, because the next line indexes the first box.
    ASSERT_EQ(ports.boxes.size(), 1);
    EXPECT_TRUE(ports.boxes[0].startsWith(QStringLiteral("Start at login:"))) << ports.boxes[0].toStdString();
    // The box must go back to what is on disk, no entry, while OK still applies the rest and
    // closes the dialog.
    EXPECT_FALSE(rows.CheckBoxAutostart->isChecked());
    EXPECT_FALSE(model.settings().Option.TrayIcon) << "the other values still apply";
    EXPECT_FALSE(dialog.isVisible());
}
