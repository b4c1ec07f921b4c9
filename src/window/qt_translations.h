#pragma once

#include <QObject>
#include <QTranslator>

namespace co2 {

class UserLocale;

// The toolkit's own texts (the save dialog, the buttons of message boxes,
// the edit fields' context menus) in the interface language. Installed on
// the running application for as long as the object lives.
class QtTranslations {
public:
    explicit QtTranslations(const UserLocale& locale);
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    // False for English, and when the translations are not installed: the
    // toolkit then speaks English, which is all that is lost.
    bool installed() const { return m_installed; }

private:
    QTranslator m_translator;
    bool m_installed = false;
};

}  // namespace co2
