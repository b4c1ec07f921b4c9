#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include "session/network_relay.h"
#include "settings/form_option.h"
#include "settings/labeled_edit.h"
#include "support/loopback.h"
#include "support/program_fixture.h"

using namespace co2;
using co2::test::ProgramFixture;

namespace {

void type(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Shows the option dialog, chooses TCP input from 127.0.0.1 at `port` and
// presses OK, as the user does.
void okWithTcpInput(ProgramFixture& f, quint16 port)
{
    TFormOption& dialog = f.main().formOption();
    dialog.show();
    dialog.RadioButtonTCPin->click();
    type(dialog.LabeledEditTCPhost, QStringLiteral("127.0.0.1"));
    type(dialog.LabeledEditTCPhostPort, QString::number(port));
    QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);
    // The connect is under way; OK ends when it has.
    ProgramFixture::waitFor([&] { return !f.program->session().openingPorts(); });
}

quint16 closedPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

const QString TitleBase = QStringLiteral("CO2 monitor Ver1.00");

}  // namespace

// The title names the input OK opened: the relay once connected, the bare
// title when the connect failed, never the USB sensor it left.
TEST(DialogRemoteInputTest, OkWithTcpInputNamesTheRelayInTheTitle)
{
    QTcpServer relay;
    ASSERT_TRUE(relay.listen(QHostAddress::LocalHost, 0));
    ProgramFixture f;
    f.start();
    ASSERT_EQ(f.main().windowTitle(), TitleBase + " (USB #1)");

    okWithTcpInput(f, relay.serverPort());
    ASSERT_TRUE(f.program->session().relay().client().connected());
    EXPECT_EQ(f.main().windowTitle(), QStringLiteral("%1 (127.0.0.1 : %2)").arg(TitleBase).arg(relay.serverPort()));
    EXPECT_TRUE(f.boxes.shown.empty());

    const quint16 nobody = closedPort();
    okWithTcpInput(f, nobody);
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    // The dialog's box says where and why, as the opening's does.
    EXPECT_EQ(f.boxes.shown[0].text,
              QStringLiteral("TCP client open error\r\n127.0.0.1 : %1 \u2013 connection refused").arg(nobody));
    EXPECT_EQ(f.main().windowTitle(), TitleBase);
}

// OK pressed while the start still waits for a relay that does not answer:
// the start gives way without a box, and OK connects to the relay now chosen.
TEST(DialogRemoteInputTest, OkDuringThePendingConnectOfTheStartShowsNoFalseBox)
{
    test::NeverAcceptingListener silent;
    ASSERT_TRUE(silent.listen());
    QTcpServer relay;
    ASSERT_TRUE(relay.listen(QHostAddress::LocalHost, 0));
    ProgramFixture f{{}};
    f.writeSettings("[InputPort]\r\nUSBenable=0\r\nTCPhost=127.0.0.1\r\nTCPport=" + QByteArray::number(silent.port())
                    + "\r\n[OutputPort]\r\nConnectTimeout=5000\r\n");
    f.main().show();
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.program->session().openingPorts(); }));
    // After the scan has settled the start is waiting for the silent relay.
    ASSERT_TRUE(f.clock.fireNext());
    ASSERT_EQ(f.program->session().portStep(), MonitorSession::PortStep::OpeningInput);
    okWithTcpInput(f, relay.serverPort());
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return !f.program->session().openingPorts(); }));
    ASSERT_TRUE(ProgramFixture::waitFor([&] { return f.program->session().relay().client().connected(); }, 3000));
    ProgramFixture::settle(300);

    EXPECT_TRUE(f.boxes.shown.empty());
    EXPECT_FALSE(f.main().formOption().isVisible());  // OK succeeded
    EXPECT_TRUE(relay.hasPendingConnections());
    EXPECT_EQ(f.main().windowTitle(), QStringLiteral("%1 (127.0.0.1 : %2)").arg(TitleBase).arg(relay.serverPort()));
}
