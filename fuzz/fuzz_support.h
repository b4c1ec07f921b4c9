#pragma once
// What every fuzz target shares: a Qt application object for code that asks
// for one, and a way to stop with a message when a property fails.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace co2::fuzz {

inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "co2fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// A failed property is a finding: libFuzzer keeps the input that caused it.
[[noreturn]] inline void Fail(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "property failed: %s %s\n", what, qPrintable(detail));
    std::abort();
}

// Takes bytes from the front of the input; zeros once it is used up.
class InputCursor {
public:
    InputCursor(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    bool flag() { return byte() & 1; }
    template <typename T>
    T raw()
    {
        unsigned char bytes[sizeof(T)] = {};
        for (unsigned char& b : bytes)
            b = byte();
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    std::size_t left() const { return m_size - m_at; }
    const std::uint8_t* here() const { return m_data + m_at; }
    void skip(std::size_t n) { m_at += n < left() ? n : left(); }
    QByteArray rest()
    {
        QByteArray bytes(reinterpret_cast<const char*>(here()), static_cast<qsizetype>(left()));
        m_at = m_size;
        return bytes;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

}  // namespace co2::fuzz
