/*
 * Changes one environment variable while an object lives and puts the old state back when it ends.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace co2::test {

// Sets or removes an environment variable for one test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<QString>& value) : m_name(name)
    {
        // A variable set to an empty value is told apart from an unset one, so each is restored as
        // it was.
        if (qEnvironmentVariableIsSet(name))
            m_saved = qgetenv(name);
        if (value)
            qputenv(name, value->toLocal8Bit());
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_saved)
            qputenv(m_name, *m_saved);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object.
    const char* m_name;
    std::optional<QByteArray> m_saved;
};

}  // namespace co2::test
