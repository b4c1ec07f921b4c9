#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <mutex>
#include <optional>

namespace co2 {

// The user's regional settings, asked again at every use so that a change
// of the environment (or a test) takes effect at once.
class UserLocale {
public:
    virtual ~UserLocale() = default;
    // The interface language: Japanese or English.
    virtual bool isJapanese() const = 0;
    virtual QString dateSeparator() const = 0;
    virtual QString timeSeparator() const = 0;
    // The short date pattern in Qt's letters with "/" standing for the
    // date separator, e.g. "M/d/yyyy" or "dd/MM/yyyy" for "dd.MM.yyyy".
    virtual QString shortDatePattern() const = 0;
    // A decimal number in the user's notation; no group separators.
    virtual std::optional<double> toDouble(const QString& text) const = 0;
};

// Reads LC_ALL, then the category variable, then LANG, like the C library.
// What a category's locale gives is worked out once per value of the
// variable that names it: each use compares that value with the one the
// answers were made for, and a change of it (setenv, or a test) is taken at
// once, as the locale was asked again.
class SystemUserLocale final : public UserLocale {
public:
    bool isJapanese() const override;
    QString dateSeparator() const override;
    QString timeSeparator() const override;
    QString shortDatePattern() const override;
    std::optional<double> toDouble(const QString& text) const override;

private:
    // One category's answers, for the variable's value they were made from.
    struct Category {
        bool made = false;
        QByteArray name;  // the value of the variable in effect; empty: none is set
        QLocale locale = QLocale::c();
        bool japanese = false;
        QString dateSeparator;
        QString timeSeparator;
        QString shortDatePattern;
    };
    // Brings `cached` up to the locale that `variable` (after LC_ALL, before
    // LANG) names now; `fill` makes a category's answers from its locale.
    // Called with m_mutex held.
    template <typename Fill>
    const Category& category(Category& cached, const char* variable, Fill fill) const;
    const Category& timeCategory() const;

    // The answers are shared state behind const calls: any thread may ask.
    mutable std::mutex m_mutex;
    mutable Category m_messages;
    mutable Category m_time;
    mutable Category m_numeric;
};

// A locale fixed at construction; for tests and for callers that pin one.
class FixedUserLocale final : public UserLocale {
public:
    struct Values {
        bool japanese = false;
        QString dateSeparator = QStringLiteral("/");
        QString timeSeparator = QStringLiteral(":");
        QString shortDatePattern = QStringLiteral("yyyy/MM/dd");
        QChar decimalPoint = QLatin1Char('.');
    };
    FixedUserLocale() = default;
    explicit FixedUserLocale(Values values) : m_values(std::move(values)) {}
    bool isJapanese() const override { return m_values.japanese; }
    QString dateSeparator() const override { return m_values.dateSeparator; }
    QString timeSeparator() const override { return m_values.timeSeparator; }
    QString shortDatePattern() const override { return m_values.shortDatePattern; }
    std::optional<double> toDouble(const QString& text) const override;
    Values& values() { return m_values; }

private:
    Values m_values;
};

// The first character of a pattern that is neither a letter nor a quote:
// the separator that the pattern uses between its fields.
QString SeparatorOfPattern(const QString& pattern, const QString& fallback);

}  // namespace co2
