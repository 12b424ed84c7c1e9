#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

// What make() words with the application's own English translation loaded
// (the suite links the translations' resources).
template<typename F>
QString inEnglish(F &&make)
{
    const QString englishQm = QStringLiteral(":/translations/Translation_en_US.qm");
    QTranslator translator;
    if (!translator.load(englishQm))
        return QStringLiteral("<no English translation at %1>").arg(englishQm);
    QCoreApplication::installTranslator(&translator);
    const QString text = make();
    QCoreApplication::removeTranslator(&translator);
    return text;
}
