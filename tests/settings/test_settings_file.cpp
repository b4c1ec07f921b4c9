/*
 * Exercises the loading and saving of settings against real files in a temporary folder, with fake
 * windows that record how they are sized and placed. A typical test writes bytes or lets a first
 * load create the file, loads it into the shared settings, checks the values, then saves and
 * compares the bytes on disk. A load works on top of the values already in the settings, so case
 * loops reset them first, and one test leaves them in place to see what survives. Window places
 * travel separately from the settings: a load moves the windows, and a save reads their frames.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "core/user_locale.h"
#include "fake_window.h"
#include "settings/settings_file.h"
#include "settings_test_files.h"

using namespace co2;
using co2::test::FakeWindow;
using co2::test::readBytes;
using co2::test::utf16File;
using co2::test::utf16Text;
using co2::test::writeBytes;

namespace {

const QString TitleBase = QStringLiteral("CO2 monitor Ver1.0");

// googletest builds a new fixture for each test, so files, windows and recorded calls do not leak
// between tests. The cases inside one test do share them, which is why the loops reset the
// settings and mostly give each case its own file name.
class SettingsFileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString in(const QString& name) const { return dir.filePath(name); }

    // The result points at the fixture's windows and its callbacks capture this, so it must not
    // outlive the test. The second callback receives the "no title" flag, hence the swap: true is
    // recorded as "title off". The history window is not filled in here; the test that needs it
    // adds it to its copy.
    SettingsWindows windows()
    {
        return {&main, &report, [this](bool on) { states << QStringLiteral("top %1").arg(on); },
                [this](bool on) { states << QStringLiteral("title %1").arg(on ? "off" : "on"); }};
    }

    // Folds each outcome other than Loaded into false. A test that must tell Undecodable apart, or
    // that loads without windows, calls LoadSettings itself.
    bool load(const QString& path) { return LoadSettings(settings, path, locale, windows()) == SettingsLoad::Loaded; }
    bool save(const QString& path) { return SaveSettings(settings, path, TitleBase, locale, windows()); }

    // Writes the file as UTF-8 without a BOM, then loads it.
    void loadText(const QString& name, const QByteArray& text)
    {
        // A failed ASSERT returns from this helper only; the calling test then carries on and may
        // report further failures.
        ASSERT_TRUE(writeBytes(in(name), text));
        ASSERT_TRUE(load(in(name)));
    }

    QTemporaryDir dir;
    FixedUserLocale locale;  // yyyy/MM/dd, "/" and a decimal point
    // Not cleared by a load: for some keys that a file lacks, the value already here is kept.
    Settings settings;
    // The sizes are the defaults when a file has no width or height, so they turn up in the
    // expected texts as 800x400 and 600x300.
    FakeWindow main{QRect(0, 0, 800, 400)};
    FakeWindow report{QRect(0, 0, 600, 300)};
    // Both callbacks append to this one list, so the order between them can be checked as well as
    // their values.
    QStringList states;
};

// Every value away from its default, and texts that a careless writer or
// reader would change.
void makeUnusual(Settings& s)
{
    // No number on purpose: the text must come back as typed, although no level can be read from
    // it.
    s.Option.ALM1 = "abc";
    s.Option.ALM2 = "1500";
    s.Option.StayOnTop = true;
    s.Option.NoTitle = true;
    s.Option.DispALM = false;
    s.Option.Celsius = false;
    s.Option.FivePpmStep = true;
    s.Option.TempAdj = "1.5";
    s.Option.DateFormat = "dd.mm.yyyy hh";
    s.Option.MaxRecords = 5;
    // The largest unsigned 32-bit value. It stands in the file as -1, so the reader has to turn it
    // back into 4294967295.
    s.Option.RetryTime = 0xFFFFFFFFu;
    // Letters from two scripts, which a save in a narrow encoding could not keep together.
    s.Option.SaveFolder = QStringLiteral("/tmp/j\u00FCrgen \u65E5\u672C/");
    s.Option.DevNumChgMsg = false;
    s.Option.DailySave = true;
    s.Option.TrayIcon = false;
    s.Option.CloseToTray = true;
    s.Notify = {false, 120, 45};
    s.InputPort.USBenable = false;
    // Also names the key of the correction pair: with "2" the texts below are stored as Sensor2,
    // not Sensor1.
    s.InputPort.USBnum = "2";
    s.InputPort.TCPhost = "::1";
    s.InputPort.TCPport = "6000";
    s.OutputPort.TCPenable = true;
    s.OutputPort.TCPport = "7000";
    s.OutputPort.BoundIP = "127.0.0.1";
    s.OutputPort.BoundPort = 5000;
    s.OutputPort.ConnectTimeout = 250;
    // Only the texts are set here. The numbers CorrectionA and CorrectionB are filled when a file
    // with these texts is loaded.
    s.LinearCorrection.CorrectionAText = "1.05";
    s.LinearCorrection.CorrectionBText = "-20";
    s.AlartColor = {0x00123456, 0x00ABCDEF, 0x00000001};
}

}  // namespace

TEST_F(SettingsFileTest, FirstStartCreatesTheFileAndTheSaveFillsItInOrder)
{
    const QString path = in("co2monitor.ini");
    ASSERT_TRUE(load(path));
    // Loading a missing path creates a file with nothing but the UTF-16 little-endian byte order
    // mark; the save below fills it in that encoding.
    EXPECT_EQ(readBytes(path), QByteArray("\xFF\xFE", 2));

    // The history chart's place too: the program's own keys follow those
    // that every settings file has.
    FakeWindow history{QRect(100, 50, 820, 420)};
    // The History keys are written because this copy has a history window. Its QRect is x, y,
    // width, height, so 100 becomes HistoryLeft and 50 HistoryTop.
    SettingsWindows all = windows();
    all.history = &history;
    ASSERT_TRUE(SaveSettings(settings, path, TitleBase, locale, all));
    // The load has already placed the windows on a 1920 by 1040 area; the report's top is 320 +
    // 400 = 720. SaveFolder defaults to the folder of the settings file with a slash added, and
    // DailySave is 1 because the load found no file.
    const QString expected = QStringLiteral("[Option]\r\n"
                                            "Version=CO2 monitor Ver1.0\r\n"
                                            "ALM1=800\r\n"
                                            "ALM2=1200\r\n"
                                            "StayOnTop=0\r\n"
                                            "NoTitle=0\r\n"
                                            "DispALM=1\r\n"
                                            "DispTime=1\r\n"
                                            "DispTemp=1\r\n"
                                            "Celsius=1\r\n"
                                            "5ppmStep=0\r\n"
                                            "TempAdj=0.00\r\n"
                                            "DateFormat=yyyy/mm/dd\r\n"
                                            "MaxRecords=20000\r\n"
                                            "RetryTime=8\r\n"
                                            "SaveFolder=%1/\r\n"
                                            "DevNumChgMsg=1\r\n"
                                            "MainTop=320\r\n"   // centred: (1040 - 400) / 2
                                            "MainLeft=560\r\n"  // (1920 - 800) / 2
                                            "MainWidth=800\r\n"
                                            "MainHeight=400\r\n"
                                            "ReportTop=720\r\n"  // right below the main window
                                            "ReportLeft=560\r\n"
                                            "ReportWidth=600\r\n"
                                            "ReportHeight=300\r\n"
                                            "DailySave=1\r\n"
                                            "HistoryTop=50\r\n"
                                            "HistoryLeft=100\r\n"
                                            "HistoryWidth=820\r\n"
                                            "HistoryHeight=420\r\n"
                                            "TrayIcon=1\r\n"
                                            "CloseToTray=0\r\n"
                                            "[InputPort]\r\n"
                                            "USBenable=1\r\n"
                                            "USBnum=1\r\n"
                                            "TCPhost=\r\n"
                                            "TCPport=5560\r\n"
                                            "[OutputPort]\r\n"
                                            "TCPenable=0\r\n"
                                            "TCPport=5560\r\n"
                                            "BoundIP=\r\n"
                                            "BoundPort=0\r\n"
                                            "ConnectTimeout=10000\r\n"
                                            "[LinearCorrection]\r\n"
                                            "Sensor1=1.0000,0.0\r\n"
                                            "[AlartColor]\r\n"
                                            "Level0=0x00FFFF00\r\n"
                                            "Level1=0x0000FFFF\r\n"
                                            "Level2=0x000000FF\r\n"
                                            "[Notify]\r\n"
                                            "Enable=1\r\n"
                                            "Hysteresis=50\r\n"
                                            "RepeatMinutes=10\r\n")
                                 .arg(dir.path());
    // Comparing bytes makes the order of the keys, the line ends and the encoding part of the
    // check.
    EXPECT_EQ(readBytes(path), utf16File(expected));
}

// A newcomer's file keeps a record; a file from before the key, which its
// user relies on, runs as it did.
TEST_F(SettingsFileTest, DailySaveIsOnForANewFileOnlyAndKeptAsSaved)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> text;  // none: the file does not exist yet
        bool dailySave;
    };
    // What counts is whether the file exists, not whether it holds anything: a file of zero bytes
    // is an old one and gets false, while a missing path gets true.
    const Case cases[] = {
        {"new_file", std::nullopt, true},
        {"old_file_without_the_key", QByteArray("[Option]\r\nALM1=900\r\n"), false},
        {"empty_old_file", QByteArray(), false},
        {"key_off", QByteArray("[Option]\r\nDailySave=0\r\n"), false},
        {"key_on", QByteArray("[Option]\r\nDailySave=1\r\n"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = in(QStringLiteral("%1.ini").arg(c.name));
        if (c.text)
            ASSERT_TRUE(writeBytes(path, *c.text));
        settings = Settings();
        ASSERT_TRUE(load(path));
        EXPECT_EQ(settings.Option.DailySave, c.dailySave);
        ASSERT_TRUE(save(path));
        Settings again;
        // By now the file exists in each case, so the value can only come from the saved key. If
        // the save left the key out, "new_file" would come back as false here.
        ASSERT_EQ(LoadSettings(again, path, locale), SettingsLoad::Loaded);
        EXPECT_EQ(again.Option.DailySave, c.dailySave) << "the choice outlives the run";
    }
}

// Goes round twice: the values must survive a save and a load, and the loaded values must then
// produce the very bytes they were read from.
TEST_F(SettingsFileTest, SavedSettingsLoadBackAndSaveToTheSameBytes)
{
    ASSERT_TRUE(load(in("co2monitor.ini")));
    makeUnusual(settings);
    // A save takes the window places from the windows themselves, so they are changed here and not
    // in the settings.
    main.frame = QRect(10, 20, 700, 300);
    report.frame = QRect(30, 500, 640, 200);
    ASSERT_TRUE(save(in("a.ini")));

    const Settings saved = settings;
    // Without this reset, a value the load failed to read would still hold the right content and
    // pass.
    settings = Settings();
    ASSERT_TRUE(load(in("a.ini")));
    EXPECT_TRUE(settings.Option == saved.Option);
    EXPECT_TRUE(settings.InputPort == saved.InputPort);
    EXPECT_TRUE(settings.OutputPort == saved.OutputPort);
    EXPECT_TRUE(settings.LinearCorrection == saved.LinearCorrection);
    EXPECT_TRUE(settings.AlartColor == saved.AlartColor);
    EXPECT_TRUE(settings.Notify == saved.Notify);
    EXPECT_EQ(main.frame, QRect(10, 20, 700, 300));
    EXPECT_EQ(report.frame, QRect(30, 500, 640, 200));

    const QByteArray first = readBytes(in("a.ini"));
    // b.ini is built from nothing while a.ini below is updated in place; both ways must end in the
    // same bytes.
    ASSERT_TRUE(save(in("b.ini")));
    EXPECT_EQ(readBytes(in("b.ini")), first);
    ASSERT_TRUE(save(in("a.ini")));
    EXPECT_EQ(readBytes(in("a.ini")), first);
}

TEST_F(SettingsFileTest, ValuesAsLoadedAndAsSavedAgain)
{
    struct Case {
        const char* name;
        const char* file;
        // Runs after the load and before any save, so it sees what reading alone produced.
        std::function<void(const Settings&)> check;
        const char* savedLine;  // a line the next save writes, or null
    };
    // Some values by their numbers: RetryTime 5 is raised to 8 while 7 stays, and -1 is 4294967295
    // unsigned, so it is not raised. Decimal 65280 is 0x0000FF00 and is saved in hex. USBnum 300
    // gives 300 - 256 = 44 in effect, yet its text is saved as 300. Section and key names match in
    // any case, and a save keeps the key's spelling, as in "level1", while rewriting its value.
    const Case cases[] = {
        {"retry_time_5_becomes_8", "[Option]\r\nRetryTime=5\r\n",
         [](const Settings& s) { EXPECT_EQ(s.Option.RetryTime, 8u); }, "RetryTime=8"},
        {"retry_time_7_stays", "[Option]\r\nRetryTime=7\r\n",
         [](const Settings& s) { EXPECT_EQ(s.Option.RetryTime, 7u); }, nullptr},
        // compared unsigned, and written back as it was read
        {"retry_time_minus_1_is_very_long", "[Option]\r\nRetryTime=-1\r\n",
         [](const Settings& s) { EXPECT_EQ(s.Option.RetryTime, 4294967295u); }, "RetryTime=-1"},
        {"max_records_0_becomes_1", "[Option]\r\nMaxRecords=0\r\n",
         [](const Settings& s) { EXPECT_EQ(s.Option.MaxRecords, 1); }, "MaxRecords=1"},
        {"max_records_abc_is_20000", "[Option]\r\nMaxRecords=abc\r\n",
         [](const Settings& s) { EXPECT_EQ(s.Option.MaxRecords, 20000); }, nullptr},
        {"colour_hex", "[AlartColor]\r\nLevel1=0x0000FF00\r\n",
         [](const Settings& s) { EXPECT_EQ(s.AlartColor.Level1, 0x0000FF00u); }, "Level1=0x0000FF00"},
        {"colour_hex_any_case", "[alartcolor]\r\nlevel1=0X0000ff00\r\n",
         [](const Settings& s) { EXPECT_EQ(s.AlartColor.Level1, 0x0000FF00u); }, "level1=0x0000FF00"},
        {"colour_decimal", "[AlartColor]\r\nLevel1=65280\r\n",
         [](const Settings& s) { EXPECT_EQ(s.AlartColor.Level1, 0x0000FF00u); }, "Level1=0x0000FF00"},
        {"warning_level_text_kept", "[Option]\r\nALM1=abc\r\n",
         [](const Settings& s) {
             EXPECT_EQ(s.Option.ALM1, "abc");
             // A text without a number gives 1000 in effect, not the 800 that a missing ALM1
             // gives.
             EXPECT_EQ(s.InEffect.Levels, (WarningLevels{1000, 1200}));  // ALM2 missing: its text stays
         },
         "ALM1=abc"},
        // In order in effect, as the texts stand in the file until OK.
        {"warning_levels_put_in_order", "[Option]\r\nALM1=1500\r\nALM2=800\r\n",
         [](const Settings& s) {
             EXPECT_EQ(s.InEffect.Levels, (WarningLevels{800, 1500}));
             EXPECT_EQ(s.Option.ALM1, "1500");
             EXPECT_EQ(s.Option.ALM2, "800");
         },
         "ALM1=1500"},
        {"flag_true_is_no_integer", "[Option]\r\nStayOnTop=true\r\nDevNumChgMsg=true\r\n",
         [](const Settings& s) {
             // Text that is no integer falls back to the flag's own default, which is off for
             // StayOnTop and on for DevNumChgMsg.
             EXPECT_FALSE(s.Option.StayOnTop);
             EXPECT_TRUE(s.Option.DevNumChgMsg);
         },
         "StayOnTop=0"},
        {"flag_any_integer_but_0_is_on", "[Option]\r\nStayOnTop=-3\r\nDispTime=0\r\n",
         [](const Settings& s) {
             // A save writes the flag and not the number it was read from, so -3 becomes 1 in the
             // file.
             EXPECT_TRUE(s.Option.StayOnTop);
             EXPECT_FALSE(s.Option.DispTime);
         },
         "StayOnTop=1"},
        {"celsius_sets_box_and_flag_in_effect", "[Option]\r\nCelsius=0\r\n",
         [](const Settings& s) {
             EXPECT_FALSE(s.Option.Celsius);
             EXPECT_FALSE(s.InEffect.Celsius);
         },
         nullptr},
        {"usb_number_keeps_low_8_bits", "[InputPort]\r\nUSBnum=300\r\n",
         [](const Settings& s) { EXPECT_EQ(s.InEffect.UsbNumber, 44); }, "USBnum=300"},
        {"usb_number_text_no_integer", "[InputPort]\r\nUSBnum=abc\r\n",
         [](const Settings& s) {
             // The text stays for the dialog, while the number in effect falls back to 1.
             EXPECT_EQ(s.InputPort.USBnum, "abc");
             EXPECT_EQ(s.InEffect.UsbNumber, 1);
         },
         nullptr},
        {"bound_values", "[OutputPort]\r\nBoundPort=1 2\r\nConnectTimeout=abc\r\n",
         [](const Settings& s) {
             // The space inside "1 2" is skipped, which gives 12. "abc" has no number at all and
             // gives the default.
             EXPECT_EQ(s.OutputPort.BoundPort, 12);
             EXPECT_EQ(s.OutputPort.ConnectTimeout, 10000);
         },
         "ConnectTimeout=10000"},
        {"adjustment_limited_at_load", "[Option]\r\nTempAdj=12.5\r\n",
         [](const Settings& s) {
             // The limit changes the text too, so the next save writes 10.00 and not 12.5. A text
             // within the range, such as 1.5, stays as typed.
             EXPECT_EQ(s.InEffect.TempAdj, 10.0f);
             EXPECT_EQ(s.Option.TempAdj, "10.00");
         },
         "TempAdj=10.00"},
        {"missing_keys_take_their_defaults", "",
         [](const Settings& s) {
             // The file exists but is empty, so these are the defaults for missing keys rather
             // than those of a first start.
             EXPECT_EQ(s.Option.DateFormat, "yyyy/mm/dd");
             EXPECT_EQ(s.Option.RetryTime, 8u);
             EXPECT_TRUE(s.InputPort.USBenable);
             EXPECT_EQ(s.InEffect.Levels.level1, 800);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings = Settings();
        const QString path = in(QString::fromUtf8(c.name) + ".ini");
        loadText(QString::fromUtf8(c.name) + ".ini", c.file);
        c.check(settings);
        // The search text has a line end on both sides, so it must match a whole line:
        // "StayOnTop=1" would not be found in "StayOnTop=10".
        if (c.savedLine) {
            ASSERT_TRUE(save(path));
            // A file found in UTF-8 stays UTF-8.
            EXPECT_TRUE(QString::fromUtf8(readBytes(path)).contains(QStringLiteral("\r\n%1\r\n").arg(c.savedLine)));
        }
    }
}

// Loads a nearly empty file over settings that are all in use, to show the two rules for a missing
// key: some values keep what they hold, others go back to a fixed default.
TEST_F(SettingsFileTest, DroppedFileWithOnlyColoursKeepsDialogValues)
{
    makeUnusual(settings);
    main.frame = QRect(10, 20, 700, 300);
    report.frame = QRect(30, 500, 640, 200);
    ASSERT_TRUE(save(in("full.ini")));
    // The reload is needed because makeUnusual sets only texts; it derives CorrectionA, checked
    // below, from "1.05". Clearing the states afterwards leaves only the calls of the second load
    // in the list.
    settings = Settings();
    ASSERT_TRUE(load(in("full.ini")));
    states.clear();

    // A folder of its own shows that the default SaveFolder follows the file just loaded, not the
    // one before it.
    ASSERT_TRUE(QDir(dir.path()).mkdir("drop"));
    loadText("drop/colours.ini", "[AlartColor]\r\nLevel0=1\r\nLevel1=2\r\nLevel2=3\r\n");

    EXPECT_EQ(settings.AlartColor.Level0, 1u);
    EXPECT_EQ(settings.AlartColor.Level1, 2u);
    EXPECT_EQ(settings.AlartColor.Level2, 3u);
    // Dialog values whose default is the current value stay.
    EXPECT_EQ(settings.Option.ALM1, "abc");
    EXPECT_FALSE(settings.Option.DispALM);
    EXPECT_EQ(settings.InputPort.TCPhost, "::1");
    EXPECT_EQ(settings.LinearCorrection.CorrectionAText, "1.05");
    EXPECT_EQ(settings.CorrectionA, 1.05f);  // no Sensor2 key: the correction stays
    // Those with a fixed default take it.
    EXPECT_EQ(settings.Option.DateFormat, "yyyy/mm/dd");
    EXPECT_TRUE(settings.InputPort.USBenable);
    EXPECT_FALSE(settings.Option.StayOnTop);
    EXPECT_FALSE(settings.Option.NoTitle);
    // The callbacks run even though the file has neither key, so windows left on top or without a
    // title by the earlier file are put back.
    EXPECT_EQ(states, QStringList({"top 0", "title on"}));
    EXPECT_EQ(settings.Option.MaxRecords, 20000);
    EXPECT_EQ(settings.Option.RetryTime, 8u);
    EXPECT_TRUE(settings.Option.DevNumChgMsg);
    EXPECT_EQ(settings.Option.SaveFolder, in("drop") + "/");
    EXPECT_EQ(settings.OutputPort.BoundIP, "");
    EXPECT_EQ(settings.OutputPort.BoundPort, 0);
    EXPECT_EQ(settings.OutputPort.ConnectTimeout, 10000);
    // Sizes stay; the main window is centred and the report below it.
    EXPECT_EQ(main.frame, QRect(610, 370, 700, 300));
    EXPECT_EQ(report.frame, QRect(610, 670, 640, 200));
}

TEST_F(SettingsFileTest, WindowsGetSizesBeforePlacesAndStatesFirst)
{
    loadText("placed.ini", "[Option]\r\nStayOnTop=1\r\nNoTitle=1\r\n"
                           "MainTop=100\r\nMainLeft=-50\r\nMainWidth=700\r\nMainHeight=300\r\n"
                           "ReportWidth=500\r\n");
    EXPECT_EQ(states, QStringList({"top 1", "title off"}));
    // The size comes first, then the wanted top and left are fitted, which turns the left of -50
    // into 0, and only the fitted values are applied.
    EXPECT_EQ(main.calls, QStringList({"size 700x300", "fit 100,-50", "top 100", "left 0"}));
    // Not placed before: below the main window where it now is, at its left.
    EXPECT_EQ(report.calls, QStringList({"size 500x300", "fit 400,0", "top 400", "left 0"}));
}

TEST_F(SettingsFileTest, WithoutWindowsTheirKeysStayAsTheyAre)
{
    const QByteArray text = "[Option]\r\nMainTop=5\r\nReportLeft=7\r\n";
    ASSERT_TRUE(writeBytes(in("nowindows.ini"), text));
    // Called directly, since load() would hand over the fake windows.
    ASSERT_EQ(LoadSettings(settings, in("nowindows.ini"), locale), SettingsLoad::Loaded);
    ASSERT_TRUE(SaveSettings(settings, in("nowindows.ini"), TitleBase, locale));
    const QString saved = QString::fromUtf8(readBytes(in("nowindows.ini")));
    // Keys already in the file keep their place and text; Version is missing, so it is added after
    // them.
    EXPECT_TRUE(saved.startsWith("[Option]\r\nMainTop=5\r\nReportLeft=7\r\nVersion="));
    EXPECT_FALSE(saved.contains("MainWidth"));
}

TEST_F(SettingsFileTest, BadFilesLoadWithoutHarmAndLoseNothing)
{
    QByteArray noise;
    // A fixed seed and wrapping unsigned arithmetic give the same bytes on each run and platform,
    // so whether they decode as text cannot change from run to run. The top byte is used because
    // the low bits of such a generator repeat quickly.
    std::uint32_t seed = 99;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        noise.append(static_cast<char>(seed >> 24));
    }
    // Adds half a UTF-16 unit after a complete "1". Reading must ignore it, so ALM2 is "1" and not
    // "11", and a save drops that byte.
    const QByteArray truncated = utf16File("[Option]\r\nALM1=900\r\nALM2=1") + QByteArray(1, '\x31');

    struct Case {
        const char* name;
        QByteArray bytes;
        // Runs twice, after the first load and again after the save and second load, so it must
        // hold for the file as saved too.
        std::function<void(const Settings&)> check;
        // Also sets the expected outcome of the loads: Undecodable when false.
        bool written;           // whether a save writes into the file
        QByteArray keptOnSave;  // what a save leaves at the start of the file
    };
    // The host of 100000 characters is cut to 2047 when read. A save writes that value again, so
    // only the header is expected to stay at the start of the file.
    const Case cases[] = {
        {"empty_file", QByteArray(), [](const Settings& s) { EXPECT_EQ(s.Option.MaxRecords, 20000); }, true,
         QByteArray()},
        // no text in any encoding: read as far as it goes, never written into
        {"random_bytes", noise,
         [](const Settings& s) {
             EXPECT_EQ(s.Option.ALM1, "800");
             EXPECT_EQ(s.Option.RetryTime, 8u);
         },
         false, noise},
        {"truncated_utf16", truncated,
         [](const Settings& s) {
             EXPECT_EQ(s.Option.ALM1, "900");
             EXPECT_EQ(s.Option.ALM2, "1");
         },
         true, truncated.chopped(1)},
        {"value_of_100000_characters", "[InputPort]\r\nTCPhost=" + QByteArray(100000, 'h') + "\r\n",
         [](const Settings& s) { EXPECT_EQ(s.InputPort.TCPhost, QString(2047, QLatin1Char('h'))); }, true,
         "[InputPort]\r\n"},
        // "[Option" is no header: ALM1 belongs to no section
        {"header_without_closing_bracket", "[Option\r\nALM1=5\r\n",
         [](const Settings& s) {
             EXPECT_EQ(s.Option.ALM1, "800");
             EXPECT_EQ(s.InEffect.Levels.level1, 800);
         },
         true, "[Option\r\nALM1=5\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings = Settings();
        const QString path = in(QString::fromUtf8(c.name) + ".ini");
        ASSERT_TRUE(writeBytes(path, c.bytes));
        const SettingsLoad outcome = c.written ? SettingsLoad::Loaded : SettingsLoad::Undecodable;
        // Even with Undecodable the settings are usable, and the check that follows finds the
        // defaults in them.
        EXPECT_EQ(LoadSettings(settings, path, locale, windows()), outcome);
        c.check(settings);
        EXPECT_EQ(readBytes(path), c.bytes);  // loading never writes
        EXPECT_EQ(save(path), c.written);
        EXPECT_TRUE(readBytes(path).startsWith(c.keptOnSave));
        // The check above would still pass if something had been appended; a refused save must
        // leave the file exactly as it was.
        if (!c.written) {
            EXPECT_EQ(readBytes(path), c.bytes);
        }
        EXPECT_EQ(LoadSettings(settings, path, locale, windows()), outcome);  // and loads again
        c.check(settings);
    }
}

TEST_F(SettingsFileTest, KeyThatCannotStandOnOneLineIsLeftOut)
{
    // A line is split at its first "=", so "Sensor1=2=..." would be read as the key Sensor1 with a
    // value starting with "2".
    settings.InputPort.USBnum = "1=2";  // would make the key "Sensor1=2"
    // False reports that something was left out, not that nothing was written: the file exists and
    // holds the rest.
    EXPECT_FALSE(save(in("refused.ini")));
    const QString saved = utf16Text(readBytes(in("refused.ini")));
    // The same text does no harm as a value, because only the first "=" divides the line.
    EXPECT_TRUE(saved.contains("USBnum=1=2\r\n"));
    // The pair was the only key of its section, so the header is not written either.
    EXPECT_FALSE(saved.contains("[LinearCorrection]"));
    // AlartColor comes after LinearCorrection in the file, so this shows that the save went on
    // past the refused key.
    EXPECT_TRUE(saved.contains("Level2=0x000000FF\r\n"));
    EXPECT_TRUE(saved.contains("ReportHeight=300\r\n"));
}

TEST_F(SettingsFileTest, NoticeValuesOutOfRangeReadAsTheNearestSaneOne)
{
    struct Case {
        const char* hysteresis;
        const char* repeatMinutes;
        int expectedHysteresis;
        int expectedRepeatMinutes;
    };
    // A number outside the range moves to the nearest limit: -5 gives 0 and a repeat of 0 minutes
    // gives 1. Text without a number, "x" or nothing, gives the defaults 50 and 10 instead.
    const Case cases[] = {
        {"-5", "0", 0, 1},
        {"75", "30", 75, 30},
        {"99999", "5256000", MaxNoticeHysteresis, MaxNoticeRepeatMinutes},  // ten years
        {"x", "", 50, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hysteresis);
        settings = Settings();
        // The lines end in a bare line feed here, which the reader accepts as well as the usual
        // pair. The cases share one file name, each replacing the text of the last.
        loadText("n.ini",
                 QByteArray("[Notify]\nHysteresis=") + c.hysteresis + "\nRepeatMinutes=" + c.repeatMinutes + "\n");
        EXPECT_EQ(settings.Notify.Hysteresis, c.expectedHysteresis);
        EXPECT_EQ(settings.Notify.RepeatMinutes, c.expectedRepeatMinutes);
    }
}
