/*
 * Checks the desktop entry that starts the program at login, from the bytes built for it, through
 * the file written or removed on disk, to the check box in the option dialog that drives both. The
 * tests share a fixture that points XDG_CONFIG_HOME into a temporary folder, so the entry of the
 * account running them is left alone. The functions under test are expected to follow that
 * variable at each call, which lets a test redirect it midway. Written entries are compared with
 * expected text and, where the tool is installed, put to desktop-file-validate.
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

// The marker keeps a file that cannot be opened from looking like an empty one, so a failed
// comparison shows which of the two it was.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// desktop-file-validate's verdict: empty when the file passes.
std::optional<QString> validatorComplaints(const QString& path)
{
    // A missing tool gives nullopt, kept apart from the empty string of a passing file, so that
    // callers can tell "not checked" from "no complaints".
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess validate;
    validate.start(tool, {path});
    validate.waitForFinished(30000);
    const QString output = QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError());
    // Exit code 0 alone is not enough: a warning or hint printed by a passing run is returned as a
    // complaint too. White space alone counts as no output.
    return validate.exitCode() == 0 && output.trimmed().isEmpty() ? QString() : output;
}

// Only what the desktop rows use of the ports: the settings file and boxes.
class QuietPorts final : public OptionDialogPorts {
public:
    void BlankWarningLamp() override {}
    void BlankTime() override {}
    void BlankTemperature() override {}
    void ResetLog() override {}
    void ClearTemperatureText() override {}
    // Answers with a default outcome before returning, so the dialog's OK runs to its end within
    // the mouse click and a test can check the results on the next line.
    void ApplyOptions(const Settings&, std::function<void(const OptionsOutcome&)> done) override { done({}); }
    void ScanSensors() override {}
    void OpenSensor(int) override {}
    bool SensorOpen() const override { return true; }
    // Only records the text; a real modal box would wait for a user.
    void ShowError(QWidget*, const QString& text) override { boxes << text; }
    QRect MainWindowFrame() const override { return QRect(100, 100, 825, 361); }
    QRect MainWindowWorkArea() const override { return QRect(0, 0, 1920, 1040); }
    QString SettingsFile() const override { return file; }

    QString file;
    QStringList boxes;
};

class AutostartTest : public ::testing::Test {
protected:
    // Must stay declared before config, whose initializer takes its path from here. Members are
    // destroyed in reverse order, so config goes before the folder is removed. The "config"
    // subfolder is not created here: writing an entry has to make the missing folders itself.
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
    // The expected lines are raw strings, so each backslash shown is one in the file. Two layers
    // of escaping add up: quoting an Exec argument turns a\b into a\\b, and the escaping of string
    // values doubles that to a\\\\b. A double quote, dollar sign or backtick gets one backslash
    // from the first layer, which the second makes two. A percent sign is doubled instead, because
    // a single one starts a field code.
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
        ASSERT_TRUE(SetAutostart(true, c.program, c.settings, error)) << error.toStdString();
        EXPECT_EQ(AutostartFilePath(), home.filePath(QStringLiteral("config/autostart/co2monitor.desktop")));
        EXPECT_EQ(readAll(AutostartFilePath()), bytes);
        const std::optional<QString> complaints = validatorComplaints(AutostartFilePath());
        if (!complaints)
            GTEST_SKIP() << "desktop-file-validate is not installed (Debian package desktop-file-utils)";
        EXPECT_EQ(*complaints, QString());
    }
}

// A settings path the entry could not carry faithfully is refused with the
// reason, and no entry is written: control characters (the Desktop Entry
// rules allow none in a value) and U+FFFD that stands for bytes that were
// not UTF-8. Every entry that is written passes desktop-file-validate.
TEST_F(AutostartTest, PathsTheEntryCannotCarryAreRefusedAndTheRestValidate)
{
    QTemporaryDir dir;
    // A file that really has U+FFFD in its name may be named.
    const QString realReplacement = dir.filePath(QStringLiteral("real\uFFFDname.ini"));
    // The file has to exist, because the name alone cannot settle the matter: the not_utf8 case
    // below also holds U+FFFD once decoded, but names no file on disk.
    QFile made(realReplacement);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    struct Case {
        const char* name;
        QString settings;
        const char* refusal;  // nullptr: written
    };
    // The refused characters come from both control ranges and U+007F. U+0085 is two bytes in
    // UTF-8, C2 85, so it is caught only by looking at characters, not by looking for bytes below
    // 0x20.
    const Case cases[] = {
        {"plain", dir.filePath("co2monitor.ini"), nullptr},
        {"non_ascii_utf8", dir.filePath(QStringLiteral("k\u00FCche \u5BA4\u5185.ini")), nullptr},
        {"real_replacement_character", realReplacement, nullptr},
        {"line_feed", QStringLiteral("/tmp/a\nb.ini"), "control character (U+000A)"},
        {"carriage_return", QStringLiteral("/tmp/a\rb.ini"), "control character (U+000D)"},
        {"tab", QStringLiteral("/tmp/a\tb.ini"), "control character (U+0009)"},
        {"start_of_heading", QStringLiteral("/tmp/a\u0001b.ini"), "control character (U+0001)"},
        {"escape", QStringLiteral("/tmp/a\u001B[31mb.ini"), "control character (U+001B)"},
        {"delete", QStringLiteral("/tmp/a\u007Fb.ini"), "control character (U+007F)"},
        {"c1_next_line", QStringLiteral("/tmp/a\u0085b.ini"), "control character (U+0085)"},
        {"not_utf8", QString::fromLocal8Bit(dir.filePath("bad").toLocal8Bit() + "\xff\xfe.ini"), "not UTF-8"},
    };
    const QString program = QStringLiteral("/usr/bin/co2monitor");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An entry left by an earlier written case would make the check that a refused case leaves
        // no file fail.
        QFile::remove(AutostartFilePath());
        QString error;
        const bool written = SetAutostart(true, program, c.settings, error);
        if (c.refusal) {
            EXPECT_FALSE(written);
            EXPECT_TRUE(error.contains(QLatin1String(c.refusal))) << error.toStdString();
            EXPECT_FALSE(error.contains(QChar(u'\t')) || error.contains(QChar(u'\u001B'))) << "shown, not raw";
            EXPECT_FALSE(AutostartFileExists());
            // Empty bytes are how the builder reports a refusal. The next check puts the same path
            // in the program's place, so both arguments are covered.
            EXPECT_TRUE(AutostartFileBytes(program, c.settings).isEmpty());
            EXPECT_TRUE(AutostartFileBytes(c.settings, QString()).isEmpty()) << "the program's path likewise";
            continue;
        }
        ASSERT_TRUE(written) << error.toStdString();
        // The path can be searched for as it stands because none of these file names holds a
        // character that the Exec quoting changes.
        EXPECT_TRUE(QString::fromUtf8(readAll(AutostartFilePath())).contains(c.settings));
        const std::optional<QString> complaints = validatorComplaints(AutostartFilePath());
        if (complaints)
            EXPECT_EQ(*complaints, QString());
    }
}

TEST_F(AutostartTest, RemovingTheEntryAndTheDefaultFolder)
{
    QString error;
    ASSERT_TRUE(SetAutostart(true, QStringLiteral("/usr/bin/co2monitor"), QString(), error));
    EXPECT_TRUE(AutostartFileExists());
    // Removal needs neither path: the entry is found by its fixed name in the autostart folder.
    ASSERT_TRUE(SetAutostart(false, QString(), QString(), error));
    EXPECT_FALSE(AutostartFileExists());
    EXPECT_TRUE(SetAutostart(false, QString(), QString(), error)) << "nothing there to remove is no failure";

    // An unset variable and a relative path must both lead to the default, since the XDG base
    // directory rules have relative paths ignored. Only the folder's name is asked for here, so
    // nothing is written under the real home.
    for (const std::optional<QString>& value : {std::optional<QString>(), std::optional<QString>("relative/dir")}) {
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
    model.update([&](Settings& s) { LoadSettings(s, ports.file, locale); });
    TFormOption dialog(model, locale);
    // The dialog is given a pointer; ports is declared before the dialog and so outlives it.
    dialog.setPorts(&ports);
    OptionDesktopRows& rows = dialog.desktopRows();

    // The rows sit below the other controls and above the buttons.
    EXPECT_GT(rows.CheckBoxNotify->y(), rows.CheckBoxTrayIcon->y());
    // Qt's bottom() is the last pixel row inside a rectangle, so a greater y means that the two
    // share no row.
    EXPECT_GT(dialog.ButtonOK->y(), rows.CheckBoxAutostart->geometry().bottom());
    EXPECT_LE(dialog.ButtonOK->geometry().bottom(), dialog.height());

    // No settings file exists yet, so the first three boxes show the defaults. The autostart box
    // follows the entry on disk, and there is none in the fresh folder.
    dialog.show();
    EXPECT_TRUE(rows.CheckBoxTrayIcon->isChecked());
    EXPECT_FALSE(rows.CheckBoxCloseToTray->isChecked());
    EXPECT_TRUE(rows.CheckBoxNotify->isChecked());
    EXPECT_FALSE(rows.CheckBoxAutostart->isChecked());

    rows.CheckBoxCloseToTray->setChecked(true);
    rows.CheckBoxNotify->setChecked(false);
    rows.CheckBoxAutostart->setChecked(true);
    QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);
    EXPECT_TRUE(model.settings().Option.CloseToTray);
    EXPECT_FALSE(model.settings().Notify.Enable);
    EXPECT_TRUE(readAll(AutostartFilePath()).contains(ports.file.toUtf8())) << "it starts with this settings file";
    EXPECT_TRUE(ports.boxes.isEmpty());

    dialog.show();
    EXPECT_TRUE(rows.CheckBoxAutostart->isChecked()) << "the box shows the entry is there";
    rows.CheckBoxAutostart->setChecked(false);
    QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);
    EXPECT_FALSE(AutostartFileExists());

    // A config folder that is a file: no entry can be made there.
    QFile blocker(home.filePath(QStringLiteral("blocked")));
    // Opening for writing creates the file. A folder cannot be made beneath a regular file
    // whatever the user's rights, so the failure also occurs when the tests run as root.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    const ScopedEnv blocked("XDG_CONFIG_HOME", blocker.fileName());
    dialog.show();
    rows.CheckBoxAutostart->setChecked(true);
    // Changed together with the failing box, to show that one failure does not hold back the
    // settings chosen in the same OK.
    rows.CheckBoxTrayIcon->setChecked(false);
    QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);
    ASSERT_EQ(ports.boxes.size(), 1);
    EXPECT_TRUE(ports.boxes[0].startsWith(QStringLiteral("Start at login:"))) << ports.boxes[0].toStdString();
    // The box falls back to what is on disk, so it does not claim an entry that could not be made.
    EXPECT_FALSE(rows.CheckBoxAutostart->isChecked());
    EXPECT_FALSE(model.settings().Option.TrayIcon) << "the other values still apply";
    EXPECT_FALSE(dialog.isVisible());
}
