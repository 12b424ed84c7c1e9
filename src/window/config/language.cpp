#include "window/config/language.h"

#include "base/log.h"
#include "base/settingsfile.h"
#include "window/wording/sidewording.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QLibraryInfo>
#include <QWidget>

QString languageToShow(const QString &chosen, const QLocale &desktop)
{
    if (!chosen.isEmpty())
        return chosen;
    // The language of messages (LC_MESSAGES, LANGUAGE) comes first; the
    // locale's own name when the desktop names none.
    const QStringList languages = desktop.uiLanguages();
    const QString first = languages.isEmpty() ? desktop.name() : languages.constFirst();
    return first.startsWith(QLatin1String("zh")) ? QStringLiteral("Chinese") : QStringLiteral("English");
}

LanguageSwitch::~LanguageSwitch()
{
    QCoreApplication::removeTranslator(&m_translator);
    QCoreApplication::removeTranslator(&m_toolkitTranslator);
}

void LanguageSwitch::apply(const QString &language, bool atStartup)
{
    applyToolkit(language == QLatin1String("Chinese"));
    QCoreApplication::removeTranslator(&m_translator);
    const bool loaded = m_translator.load(translationResourceFor(language));
    m_shown = language == QLatin1String("Chinese") || !loaded ? QStringLiteral("Chinese") : QStringLiteral("English");
    if (atStartup)
        qDebug() << loaded;
    else if (!loaded)
        logLine(LogLevel::Warn) << "Translation not loaded for" << language;
    QCoreApplication::installTranslator(&m_translator);
    setWindowLanguage(locale());

    // The application delivers its own language-change events later; send
    // them now so the texts are right before this returns.
    QEvent change(QEvent::LanguageChange);
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        QCoreApplication::sendEvent(window, &change); // the main window among them
}

QLocale LanguageSwitch::locale() const
{
    return m_shown == QLatin1String("Chinese") ? QLocale(QLocale::Chinese, QLocale::China)
                                                : QLocale(QLocale::English, QLocale::UnitedStates);
}

// The file chooser and the standard buttons come from Qt; without its own
// translation they would stay English in a Chinese window.
void LanguageSwitch::applyToolkit(bool chinese)
{
    QCoreApplication::removeTranslator(&m_toolkitTranslator);
    if (chinese
        && m_toolkitTranslator.load(QStringLiteral("qtbase_zh_CN"),
                                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&m_toolkitTranslator);
}
