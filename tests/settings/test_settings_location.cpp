#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

#include "settings/settings_location.h"
#include "settings_test_files.h"

using namespace co2;
using co2::test::readBytes;
using co2::test::ScopedEnv;
using co2::test::writeBytes;

namespace {

// A program folder, a per-user root in APPDATA and a current folder, all
// inside one temporary folder.
class SettingsLocationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("bin"));
        ASSERT_TRUE(QDir(dir.path()).mkpath("appdata"));
        ASSERT_TRUE(QDir(dir.path()).mkpath("cwd"));
        savedCurrent = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.filePath("cwd")));
    }
    // GoogleTest calls this before the members are destroyed, so the process has left the
    // temporary folder by the time `dir` deletes it.
    void TearDown() override { QDir::setCurrent(savedCurrent); }

    QString in(const QString& relative) const { return dir.filePath(relative); }

    // Makes `relative` a regular file, so that nothing can be created below it.
    void block(const QString& relative) const { ASSERT_TRUE(writeBytes(in(relative), "x")); }

    static void setNewestTime(const QString& path, const QDateTime& time)
    {
        QFile file(path);
        // ReadWrite keeps the file's content, where WriteOnly alone would empty it and spoil the
        // later comparisons of bytes.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }

    // Must stay above `appData`, whose initializer asks it for a path. Destruction runs the other
    // way: the variable is restored first, then the tree is deleted.
    QTemporaryDir dir;
    QString savedCurrent;
    ScopedEnv appData{"APPDATA", dir.filePath("appdata")};
};

}  // namespace

TEST_F(SettingsLocationTest, NamesResolveBesideTheProgramOrAsPaths)
{
    struct Case {
        const char* name;
        QString program;
        QString fileName;
        QString expected;
    };
    // In the second case co2.monitor loses only .monitor and becomes co2.ini. The last one starts
    // in cwd, the current folder set by SetUp: cwd/../bin/../cwd/b.ini cleans up to cwd/b.ini.
    const Case cases[] = {
        {"no_name_is_the_program_with_ini", in("bin/co2monitor"), "", in("bin/co2monitor.ini")},
        {"only_the_last_extension_is_replaced", in("bin/co2.monitor"), "", in("bin/co2.ini")},
        {"bare_name_beside_the_program", in("bin/co2monitor"), "my.ini", in("bin/my.ini")},
        {"full_path_as_it_is", in("bin/co2monitor"), in("cwd/a.ini"), in("cwd/a.ini")},
        {"relative_path_from_the_current_folder", in("bin/co2monitor"), "../bin/../cwd/b.ini", in("cwd/b.ini")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResolveSettingsFileName(c.fileName, c.program), c.expected);
    }
    // The probe leaves nothing behind.
    EXPECT_TRUE(QDir(in("bin")).entryList(QDir::Files).isEmpty());
}

TEST_F(SettingsLocationTest, UnwritableProgramFolderLeadsToThePerUserFolder)
{
    // A regular file in the folder's place stops root as well, which permission bits would not do,
    // so the result does not depend on who runs the test.
    block("blocked");  // the program's "folder" is a regular file
    const QString program = in("blocked/co2monitor");
    EXPECT_EQ(ResolveSettingsFileName("", program), in("appdata/co2monitor/co2monitor.ini"));
    // SetUp made only appdata, so the co2monitor folder below it comes from resolving the name.
    EXPECT_TRUE(QFileInfo(in("appdata/co2monitor")).isDir());
    EXPECT_EQ(RedirectToWritableFolder(in("blocked/other.ini"), program), in("appdata/co2monitor/other.ini"));
}

// An installed program run as root must not leave its settings in the
// system's program folder, where they would replace each user's copy.
TEST_F(SettingsLocationTest, SystemProgramFoldersLeadToThePerUserFolder)
{
    struct Case {
        const char* name;
        QString folder;
        bool system;
    };
    // These folders are the host's own, not part of the temporary tree. Links and dots must not
    // hide a program folder, while a missing path below one does not count as one.
    const Case cases[] = {
        {"usr_bin", "/usr/bin", true},
        {"usr_local_bin", "/usr/local/bin", true},
        {"bin_through_its_link_or_itself", "/bin", true},
        {"trailing_slash_and_dots", "/usr/lib/../bin/", true},
        {"a_users_build_folder", in("bin"), false},
        {"usr_lib_is_no_program_folder", "/usr/lib", false},
        {"missing_folder", "/usr/bin/missing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsSystemProgramFolder(c.folder), c.system);
    }
    EXPECT_EQ(ResolveSettingsFileName("", "/usr/bin/co2monitor"), in("appdata/co2monitor/co2monitor.ini"));
}

TEST_F(SettingsLocationTest, ProbeCreatesAndDeletesItsFile)
{
    EXPECT_TRUE(FolderIsWritable(in("bin")));
    // Hidden is included so that a left-over probe file with a dot name would show up too.
    EXPECT_TRUE(QDir(in("bin")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_FALSE(FolderIsWritable(in("missing")));
    block("file");
    EXPECT_FALSE(FolderIsWritable(in("file")));
}

TEST_F(SettingsLocationTest, PerUserFolderFromTheEnvironment)
{
    struct Case {
        const char* name;
        // nullopt removes the variable, while a null QString sets it to an empty value; the third
        // case needs that difference.
        std::optional<QString> appData;
        std::optional<QString> configHome;
        QString expected;
    };
    // The first root ends in a slash and must not get a second one. APPDATA wins over
    // XDG_CONFIG_HOME, which wins over .config below HOME.
    const Case cases[] = {
        {"appdata", in("appdata/"), in("xdg"), in("appdata/co2monitor/")},
        {"xdg_config_home_without_appdata", std::nullopt, in("xdg"), in("xdg/co2monitor/")},
        {"empty_appdata_counts_as_unset", QString(), in("xdg"), in("xdg/co2monitor/")},
        {"relative_xdg_config_home_is_ignored", std::nullopt, "rel", in("home/.config/co2monitor/")},
        {"home_config_without_either", std::nullopt, std::nullopt, in("home/.config/co2monitor/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hides the fixture's member of the same name. These three are undone at the end of each
        // round, so no case sees the variables of the one before.
        ScopedEnv appData("APPDATA", c.appData);
        ScopedEnv configHome("XDG_CONFIG_HOME", c.configHome);
        ScopedEnv home("HOME", in("home"));
        // The folder is named after the program without its extension: co2monitor.x gives
        // co2monitor.
        EXPECT_EQ(PerUserFolder(in("bin/co2monitor.x")), c.expected);
    }
}

TEST_F(SettingsLocationTest, NewerOriginalReplacesThePerUserCopy)
{
    const QString original = in("bin/co2monitor.ini");
    const QString copy = in("appdata/co2monitor/co2monitor.ini");
    const QString program = in("bin/co2monitor");
    ASSERT_TRUE(writeBytes(original, "new"));
    ASSERT_TRUE(QDir().mkpath(in("appdata/co2monitor")));
    ASSERT_TRUE(writeBytes(copy, "old"));
    // Both files were just created, so their own times are close to now. Times one and two hours
    // ahead make the order plain and keep a birth time from counting as the newest.
    const QDateTime now = QDateTime::currentDateTime();

    setNewestTime(copy, now.addSecs(3600));  // the copy is newer: kept
    EXPECT_EQ(UsePerUserCopy(original, program), copy);
    EXPECT_EQ(readBytes(copy), "old");

    setNewestTime(original, now.addSecs(7200));  // the original is newer: copied
    EXPECT_EQ(UsePerUserCopy(original, program), copy);
    EXPECT_EQ(readBytes(copy), "new");
    EXPECT_EQ(readBytes(original), "new");
}

// The folder is made even when there is nothing to copy, and a missing original is no error.
TEST_F(SettingsLocationTest, MissingOriginalGivesTheCopyPathWithoutCopying)
{
    EXPECT_EQ(UsePerUserCopy(in("bin/none.ini"), in("bin/co2monitor")), in("appdata/co2monitor/none.ini"));
    EXPECT_TRUE(QFileInfo(in("appdata/co2monitor")).isDir());
    EXPECT_FALSE(QFileInfo::exists(in("appdata/co2monitor/none.ini")));
}

TEST_F(SettingsLocationTest, FailuresRaiseTheirTexts)
{
    const QString program = in("bin/co2monitor");
    const QString original = in("bin/co2monitor.ini");
    ASSERT_TRUE(writeBytes(original, "settings"));

    // The per-user folder cannot be created: a file stands in its way.
    block("appdata/co2monitor");
    try {
        UsePerUserCopy(original, program);
        ADD_FAILURE() << "no error raised";
    } catch (const SettingsLocationError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), "Cannot create : " + in("appdata/co2monitor/"));
        EXPECT_EQ(error.text(), "Cannot create : " + in("appdata/co2monitor/"));
    }

    // The copy cannot be written: a folder has the copy's name.
    ScopedEnv otherRoot("APPDATA", in("other"));
    // The first root is blocked by now, so a second one is used. Its co2monitor folder exists,
    // which lets the call get past creating the folder and fail at the copy itself.
    ASSERT_TRUE(QDir().mkpath(in("other/co2monitor/co2monitor.ini")));
    try {
        UsePerUserCopy(original, program);
        ADD_FAILURE() << "no error raised";
    } catch (const SettingsLocationError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), "Cannot Copy : " + in("other/co2monitor/co2monitor.ini"));
    }
    EXPECT_EQ(readBytes(original), "settings");
}

TEST_F(SettingsLocationTest, NewestTimeOfRegularFilesOnly)
{
    const QString path = in("bin/a.ini");
    ASSERT_TRUE(writeBytes(path, "x"));
    EXPECT_TRUE(FileNewestTime(path).isValid());

    // A last write later than the birth time is the newest time.
    const QDateTime later = QDateTime::currentDateTime().addDays(1);
    setNewestTime(path, later);
    EXPECT_EQ(FileNewestTime(path).toMSecsSinceEpoch(), later.toMSecsSinceEpoch());

    EXPECT_FALSE(FileNewestTime(in("bin/missing.ini")).isValid());
    // A folder has times of its own, but they must not count.
    EXPECT_FALSE(FileNewestTime(in("bin")).isValid());
}

// An installed program keeps its settings in the hidden per-user folder;
// its log files go where people look for them. A program run from its build
// folder saves beside its settings file, as always.
TEST_F(SettingsLocationTest, SaveFolderIsVisibleForAPerUserSettingsFile)
{
    const ScopedEnv home("HOME", in("home"));
    // The fixture has set APPDATA; it is removed here so that the per-user root is home/.config.
    const ScopedEnv noAppData("APPDATA", std::nullopt);
    const ScopedEnv config("XDG_CONFIG_HOME", in("home/.config"));
    const QString documents = in("home/Documents/co2monitor/");
    struct Case {
        const char* name;
        QString settingsFile;
        QString saveFolder;
    };
    // Only a file exactly one folder below the root is sent to Documents, and there the folder is
    // co2monitor even for the program folder co2. A file in the root itself or deeper down keeps
    // its saves beside it.
    const Case cases[] = {
        {"per_user_folder", in("home/.config/co2monitor/co2monitor.ini"), documents},
        {"per_user_folder_other_program_name", in("home/.config/co2/co2.ini"), documents},
        {"build_folder", in("bin/co2monitor.ini"), in("bin/")},
        {"config_root_itself", in("home/.config/co2monitor.ini"), in("home/.config/")},
        {"below_a_program_folder", in("home/.config/co2monitor/sub/a.ini"), in("home/.config/co2monitor/sub/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DefaultSaveFolder(c.settingsFile), c.saveFolder);
    }
    EXPECT_FALSE(QFileInfo::exists(documents)) << "made by the first save, not by asking";
}

// A named file in a folder that is not there is told, never replaced by a
// fresh file in the per-user folder; a file standing where a folder should
// be is the way tests make a folder that cannot be written, and stays so.
TEST_F(SettingsLocationTest, NamedFileInAFolderThatIsNotThereIsTold)
{
    try {
        RequireFolderOf(in("gone/a.ini"));
        ADD_FAILURE() << "no error raised";
    } catch (const SettingsLocationError& error) {
        EXPECT_EQ(error.text(), "No such folder : " + in("gone") + "/");
    }
    block("blocked");
    EXPECT_NO_THROW(RequireFolderOf(in("blocked/a.ini")));
    EXPECT_NO_THROW(RequireFolderOf(in("cwd/a.ini")));
    EXPECT_FALSE(QFileInfo::exists(in("appdata/co2monitor")));
}

// A settings file that is a link another user made in a sticky folder is
// refused whatever fs.protected_symlinks says, and what it points to is
// neither read nor written.
TEST_F(SettingsLocationTest, LinkOfAnotherUserInAStickyFolderIsRefused)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root, to make a link that belongs to another user";
    ASSERT_TRUE(QDir(dir.path()).mkpath("shared"));
    ASSERT_EQ(::chmod(QFile::encodeName(in("shared")).constData(), 01777), 0);
    ASSERT_TRUE(writeBytes(in("target.ini"), "mine"));
    const QString link = in("shared/a.ini");
    ASSERT_TRUE(QFile::link(in("target.ini"), link));
    EXPECT_EQ(RedirectToWritableFolder(link, in("bin/co2monitor")), link) << "this user's own link is followed";

    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
    try {
        RedirectToWritableFolder(link, in("bin/co2monitor"));
        ADD_FAILURE() << "no error raised";
    } catch (const SettingsLocationError& error) {
        EXPECT_EQ(error.text(), link + " is a link made by user nobody in " + in("shared")
                                    + ", a folder anyone may write: it is not followed");
    }
    // Outside a sticky folder whoever may write the folder may replace any
    // file in it anyway; the refusal keeps the promise a sticky folder makes.
    ASSERT_EQ(::chmod(QFile::encodeName(in("shared")).constData(), 0777), 0);
    EXPECT_EQ(RedirectToWritableFolder(link, in("bin/co2monitor")), link);
    EXPECT_EQ(readBytes(in("target.ini")), "mine");
}
