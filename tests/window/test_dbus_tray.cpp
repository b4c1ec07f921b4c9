#include <gtest/gtest.h>

#include <QAction>
#include <QAtomicInt>
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMutex>
#include <QThread>

#include "core/color_ref.h"
#include "core/reading_state.h"
#include "support/program_fixture.h"
#include "window/tray_icon_picture.h"

using namespace co2;
using co2::test::PlainFrame;
using co2::test::ProgramFixture;

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString ItemPath = QStringLiteral("/StatusNotifierItem");
const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");

// The watcher as a panel runs it. Its properties are in its introspection:
// Qt reads IsStatusNotifierHostRegistered through an interface built from it.
class WatcherAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    explicit WatcherAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}

    bool hostRegistered() const
    {
        QMutexLocker lock(&m_mutex);
        return m_host;
    }
    int protocolVersion() const { return 0; }
    QStringList items() const
    {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }
    void setHost(bool there)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_host = there;
        }
        if (there)
            emit StatusNotifierHostRegistered();
        else
            emit StatusNotifierHostUnregistered();
    }

public slots:
    void RegisterStatusNotifierItem(const QString& service)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_items << service;
        }
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) { setHost(true); }

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    mutable QMutex m_mutex;
    bool m_host = true;
    QStringList m_items;
};

class ConnectionCounter final : public QObject {
    Q_OBJECT
public:
    explicit ConnectionCounter(QAtomicInt& count) : m_count(count) {}
public slots:
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString&)
    {
        if (name.startsWith(QLatin1Char(':')) && oldOwner.isEmpty())
            m_count.fetchAndAddRelaxed(1);
    }

private:
    QAtomicInt& m_count;
};

// The panel's side on a connection and thread of its own: Qt asks the
// watcher with blocking calls from the thread the program runs in.
class TestPanel {
public:
    explicit TestPanel(const QString& address)
        : m_connection(QDBusConnection::connectToBus(address, QStringLiteral("test-panel")))
    {
        m_watcher = new WatcherAdaptor(&m_root);
        m_thread.start();
        m_root.moveToThread(&m_thread);
        m_connection.registerObject(WatcherPath, &m_root);
        m_registered = m_connection.registerService(WatcherService);
        m_connection.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                             QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), &m_counter,
                             SLOT(nameOwnerChanged(QString, QString, QString)));
    }
    ~TestPanel()
    {
        m_connection.unregisterService(WatcherService);
        m_connection.unregisterObject(WatcherPath);
        QMetaObject::invokeMethod(
            &m_root, [this] { m_root.moveToThread(QCoreApplication::instance()->thread()); },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        QDBusConnection::disconnectFromBus(QStringLiteral("test-panel"));
    }

    bool registered() const { return m_registered; }
    QStringList items() const { return m_watcher->items(); }
    void removeHost()
    {
        QMetaObject::invokeMethod(
            &m_root, [this] { m_watcher->setHost(false); }, Qt::BlockingQueuedConnection);
    }

    // A call answered while events run: the item lives in this thread.
    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        QDBusPendingCallWatcher watch(m_connection.asyncCall(message));
        ProgramFixture::waitFor([&] { return watch.isFinished(); });
        return watch.reply();
    }
    // New connections to the bus, counted from the bus's own word.
    int connectionsMade() const { return m_connectionsMade.loadRelaxed(); }
    QVariant property(const QString& service, const QString& path, const QString& interface, const QString& name)
    {
        const QDBusMessage reply = call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().constFirst().value<QDBusVariant>().variant();
    }

private:
    QDBusConnection m_connection;
    QThread m_thread;
    QObject m_root;
    WatcherAdaptor* m_watcher = nullptr;
    bool m_registered = false;
    QAtomicInt m_connectionsMade;
    ConnectionCounter m_counter{m_connectionsMade};
};

// a(iiay): ARGB32 in network byte order, as the protocol has it.
std::vector<QImage> readPixmaps(const QDBusArgument& argument)
{
    std::vector<QImage> images;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
        QImage image(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + 4 * (y * width + x);
                image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
            }
        }
        images.push_back(image);
    }
    argument.endArray();
    return images;
}

struct MenuEntry {
    int id = 0;
    QString label;
};

// (ia{sv}av): the entries below the root, separators left out.
std::vector<MenuEntry> readMenu(const QDBusArgument& layout)
{
    std::vector<MenuEntry> entries;
    int id = 0;
    QVariantMap properties;
    layout.beginStructure();
    layout >> id >> properties;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        const QDBusArgument item = child.variant().value<QDBusArgument>();
        int childId = 0;
        QVariantMap childProperties;
        item.beginStructure();
        item >> childId >> childProperties;
        item.endStructure();
        if (childProperties.value(QStringLiteral("type")).toString() != QLatin1String("separator"))
            entries.push_back({childId, childProperties.value(QStringLiteral("label")).toString()});
    }
    layout.endArray();
    layout.endStructure();
    return entries;
}

QString withoutMnemonic(QString text)
{
    return text.remove(QLatin1Char('&')).remove(QLatin1Char('_'));
}

// The icon, tooltip and menu through a StatusNotifierItem host, as KDE's
// and GNOME's panels show them. Run by tray_over_dbus.sh, which gives the
// test a private session bus and an X display; skipped elsewhere.
struct Language {
    const char* name;
    bool japanese;
};

class DbusTrayTest : public ::testing::TestWithParam<Language> {};

TEST_P(DbusTrayTest, TheItemShowsTheReadingAndWorksUntilTheHostGoes)
{
    const QString address = qEnvironmentVariable("CO2_TEST_DBUS_TRAY_BUS");
    if (address.isEmpty())
        GTEST_SKIP() << "no private session bus (tray_over_dbus.sh provides one)";
    TestPanel panel(address);
    ASSERT_TRUE(panel.registered());

    ProgramFixture f;
    f.locale.values().japanese = GetParam().japanese;
    f.writeSettings("[Option]\r\nCloseToTray=1\r\nTrayIcon=1\r\n");
    f.start();
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return !panel.items().isEmpty(); })) << "no item registered";
    const QString item = panel.items().constFirst();

    f.sendFrame(PlainFrame(0x42, 4745));  // 23.4 °C
    f.sendFrame(PlainFrame(0x50, 1250));
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.program->session().reading().Co2Ppm == 1250; }));
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.main().tray().toolTip().startsWith("CO2 1250 ppm"); }));

    // The pictures are the ones drawn for the value, at every size offered.
    std::vector<QImage> pixmaps;
    ASSERT_TRUE(ProgramFixture::waitFor([&] {
        pixmaps = readPixmaps(
            panel.property(item, ItemPath, ItemInterface, QStringLiteral("IconPixmap")).value<QDBusArgument>());
        return !pixmaps.empty();
    }));
    const QColor lamp = QColor::fromRgb(RgbFromColorRef(f.program->session().reading().WarnColor));
    QString shots = qEnvironmentVariable("CO2_TEST_SHOTS");
    if (!shots.isEmpty()) {
        shots = QDir(shots).filePath(QString::fromLatin1(GetParam().name));
        QDir().mkpath(shots);
    }
    for (const QImage& image : pixmaps) {
        SCOPED_TRACE(image.width());
        const QImage drawn = TrayIconPicture(1250, lamp, image.width());
        EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32), drawn.convertToFormat(QImage::Format_ARGB32));
        if (!shots.isEmpty())
            image.save(QDir(shots).filePath(QStringLiteral("tray-dbus-%1.png").arg(image.width())));
    }

    // (icon name, pixmaps, title, text): the text is the XEmbed tooltip's.
    const QDBusArgument tip =
        panel.property(item, ItemPath, ItemInterface, QStringLiteral("ToolTip")).value<QDBusArgument>();
    QString iconName, title, text;
    tip.beginStructure();
    tip >> iconName;
    readPixmaps(tip);
    tip >> title >> text;
    tip.endStructure();
    EXPECT_EQ(title + (text.isEmpty() ? QString() : QStringLiteral("\n") + text), f.main().tray().toolTip());

    // The menu has the panel menu's entries, and they work.
    const QString menuPath =
        panel.property(item, ItemPath, ItemInterface, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    ASSERT_FALSE(menuPath.isEmpty());
    const QDBusMessage layout = panel.call(item, menuPath, MenuInterface, QStringLiteral("GetLayout"),
                                           {0, -1, QStringList{QStringLiteral("label"), QStringLiteral("type")}});
    ASSERT_EQ(layout.arguments().size(), 2) << layout.errorMessage().toStdString();
    const std::vector<MenuEntry> entries = readMenu(layout.arguments().at(1).value<QDBusArgument>());
    QStringList expected;
    for (const QAction* action : f.main().tray().menu().actions())
        if (!action->isSeparator() && action->isVisible())
            expected << withoutMnemonic(action->text());
    QStringList labels;
    for (const MenuEntry& entry : entries)
        labels << withoutMnemonic(entry.label);
    EXPECT_EQ(labels, expected);
    ASSERT_FALSE(entries.empty());

    f.main().close();
    ASSERT_FALSE(f.main().isVisible()) << "closing keeps the program in the panel";
    panel.call(item, menuPath, MenuInterface, QStringLiteral("Event"),
               {entries.front().id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    EXPECT_TRUE(ProgramFixture::waitFor([&] { return f.main().isVisible(); })) << "\"Show window\" from the menu";

    f.main().close();
    ASSERT_FALSE(f.main().isVisible());
    panel.call(item, ItemPath, ItemInterface, QStringLiteral("Activate"), {0, 0});
    EXPECT_TRUE(ProgramFixture::waitFor([&] { return f.main().isVisible(); })) << "a click on the icon";

    // A window hidden behind the icon looks after the panel without a
    // connection to the bus at each look: a day of them would be tens of
    // thousands, each waiting on the bus.
    f.main().close();
    ASSERT_FALSE(f.main().isVisible());
    const int connectionsBefore = panel.connectionsMade();
    ProgramFixture::waitFor([] { return false; }, 4500);  // two of the tray's looks
    EXPECT_EQ(panel.connectionsMade(), connectionsBefore);

    // A panel without its host shows nothing: the window comes back.
    panel.removeHost();
    EXPECT_TRUE(ProgramFixture::waitFor([&] { return f.main().isVisible(); }));
    EXPECT_FALSE(f.main().tray().inPanel());
}

// With no panel on the bus when the icon was made, the toolkit docked it
// into an X tray, and keeps to that for the program's life: a panel that
// comes to the bus later cannot show it, so closing must not hide the
// window behind it. Run in a process of its own, whose first icon this is
// (the toolkit asks the bus once).
TEST(DbusTrayLateHostTest, IconDockedIntoAnXTrayIsNotShownByAPanelThatComesLater)
{
    const QString address = qEnvironmentVariable("CO2_TEST_DBUS_TRAY_BUS");
    if (address.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "no private session bus and X server (tray_over_dbus.sh provides them)";
    ProgramFixture f;
    f.writeSettings("[Option]\r\nCloseToTray=1\r\nTrayIcon=1\r\n");
    f.start();
    ProgramFixture::settle(500);
    ASSERT_FALSE(f.main().tray().inPanel()) << "an X tray where the test has none";

    TestPanel panel(address);
    ASSERT_TRUE(panel.registered());
    f.main().hide();
    ProgramFixture::waitFor([] { return false; }, 1500);  // the panel's signals and answers
    EXPECT_TRUE(panel.items().isEmpty()) << "the toolkit took the panel after all";
    EXPECT_FALSE(f.main().tray().inPanel());
    EXPECT_FALSE(f.main().closesToTray());
}

INSTANTIATE_TEST_SUITE_P(Languages, DbusTrayTest,
                         ::testing::Values(Language{"English", false}, Language{"Japanese", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#include "test_dbus_tray.moc"
