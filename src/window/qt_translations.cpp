/*
 * Loads Qt's Japanese texts for a Japanese locale and removes them again on destruction; with
 * another locale or a failed load, nothing is installed.
 */
#include "window/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include "core/user_locale.h"

namespace co2 {

QtTranslations::QtTranslations(const UserLocale& locale)
{
    if (!locale.isJapanese())
        return;
    if (!m_translator.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    m_installed = QCoreApplication::installTranslator(&m_translator);
}

QtTranslations::~QtTranslations()
{
    if (m_installed)
        QCoreApplication::removeTranslator(&m_translator);
}

}  // namespace co2
