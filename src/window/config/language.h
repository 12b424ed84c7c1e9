#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

// The language to show: the one chosen in the settings when there is one
// ("Chinese", or any other name for English); with none chosen, the
// desktop's: Chinese for a zh_* language, English otherwise.
QString languageToShow(const QString &chosen, const QLocale &desktop = QLocale::system());

// The language the application shows: one translator for our texts and one
// for Qt's own dialogs and buttons, installed for the whole run and switched
// at once when the language changes.
class LanguageSwitch final
{
public:
    LanguageSwitch() = default;
    ~LanguageSwitch(); // uninstalls both translators
    Q_DISABLE_COPY_MOVE(LanguageSwitch)

    // Every top-level window has its texts in the new language when this
    // returns. `atStartup` only changes what is logged.
    void apply(const QString &language, bool atStartup);
    // Qt's own texts alone: Chinese, or Qt's built-in English.
    void applyToolkit(bool chinese);
    // "Chinese" or "English": the language the texts are in now.
    QString shown() const { return m_shown; }
    // The locale of the language shown, for the order text sorts in.
    QLocale locale() const;

private:
    QTranslator m_translator;
    QTranslator m_toolkitTranslator;
    QString m_shown = QStringLiteral("Chinese"); // the source texts until a translation is applied
};
