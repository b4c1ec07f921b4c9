#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <mosquitto.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "support/loopback.h"

namespace co2::test {

// A loopback listener whose queue is full: a further connect to it is
// neither accepted nor refused, it waits.
class StuckListener {
public:
    StuckListener()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_listener, 0) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(m_filler, reinterpret_cast<sockaddr*>(&address), size) == 0)
            port = ntohs(address.sin_port);
    }
    StuckListener(const StuckListener&) = delete;
    StuckListener& operator=(const StuckListener&) = delete;
    ~StuckListener()
    {
        for (const int fd : {m_filler, m_listener})
            if (fd >= 0)
                ::close(fd);
    }
    quint16 port = 0;

private:
    int m_listener = -1;
    int m_filler = -1;
};

// A real broker on a loopback port, with a generated configuration; extra
// lines add a login or TLS.
class Broker {
public:
    explicit Broker(QByteArray extra = {}, quint16 port = 0)
        : m_port(port ? port : freeLoopbackPort()), m_extra(std::move(extra))
    {
        start();
    }
    ~Broker() { stop(); }

    bool start()
    {
        QFile conf(m_dir.filePath(QStringLiteral("broker.conf")));
        if (!conf.open(QIODevice::WriteOnly))
            return false;
        conf.write("listener " + QByteArray::number(m_port) + " 127.0.0.1\n");
        conf.write("persistence false\n");
        if (::geteuid() == 0)
            conf.write("user root\n");  // as root it would switch to its own user
        conf.write(m_extra.isEmpty() ? QByteArray("allow_anonymous true\n") : m_extra);
        conf.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), conf.fileName()});
        if (!m_process.waitForStarted(5000))
            return false;
        // Up when it accepts a connection.
        return waitFor(
            [&] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, m_port);
                return probe.waitForConnected(200);
            },
            10000);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    quint16 port() const { return m_port; }
    QString folder() const { return m_dir.path(); }
    QByteArray output() { return m_process.readAll(); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port;
    QByteArray m_extra;
};

struct Received {
    std::string topic;
    QByteArray payload;
    bool retain;
};

// A subscriber to every topic, driven by hand from the test's waits.
class Subscriber {
public:
    explicit Subscriber(quint16 port, const char* pattern = "#")
    {
        mosquitto_lib_init();
        m_mosq = mosquitto_new(nullptr, true, this);
        mosquitto_message_callback_set(m_mosq, [](mosquitto*, void* self, const mosquitto_message* m) {
            static_cast<Subscriber*>(self)->messages.push_back(
                {m->topic, QByteArray(static_cast<const char*>(m->payload), m->payloadlen), m->retain});
        });
        mosquitto_connect_callback_set(m_mosq, [](mosquitto* mosq, void* self, int rc) {
            if (rc == 0)
                mosquitto_subscribe(mosq, nullptr, static_cast<Subscriber*>(self)->m_pattern.c_str(), 1);
        });
        mosquitto_subscribe_callback_set(m_mosq, [](mosquitto*, void* self, int, int, const int*) {
            static_cast<Subscriber*>(self)->subscribed = true;
        });
        m_pattern = pattern;
        connected = mosquitto_connect(m_mosq, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS;
        // Subscribed before anything is published, however slow the machine.
        if (connected)
            waitUntil([this] { return subscribed; }, 10000);
    }
    ~Subscriber() { mosquitto_destroy(m_mosq); }

    // Runs both the client and the Qt event loop until the condition holds.
    bool waitUntil(const std::function<bool()>& condition, int boundMs = 15000)
    {
        return waitFor(
            [&] {
                // The client reads one packet per turn; a slow turn must not let
                // the broker's queue for this subscriber overflow.
                mosquitto_loop(m_mosq, 10, 1);
                for (int more = 0; more < 200; ++more)
                    if (mosquitto_loop(m_mosq, 0, 1) != MOSQ_ERR_SUCCESS)
                        break;
                return condition();
            },
            boundMs);
    }
    void pump(int ms)
    {
        waitUntil([] { return false; }, ms);
    }

    std::vector<Received> on(const std::string& topic) const
    {
        std::vector<Received> out;
        for (const Received& r : messages)
            if (r.topic == topic)
                out.push_back(r);
        return out;
    }

    std::vector<Received> messages;
    bool connected = false;
    bool subscribed = false;

private:
    mosquitto* m_mosq = nullptr;
    std::string m_pattern;
};

}  // namespace co2::test
