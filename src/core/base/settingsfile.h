#pragma once

#include <QJsonDocument>
#include <QString>

// The three user settings. Default-constructed: false, 0, empty.
struct SettingsValues
{
    bool ignoreLyric = false;
    int sortBy = 0; // 1 title, 2 artist, 3 album; anything else sorts by title
    QString language; // "Chinese", "English" or empty

    bool operator==(const SettingsValues &o) const
    {
        return ignoreLyric == o.ignoreLyric && sortBy == o.sortBy && language == o.language;
    }
    bool operator!=(const SettingsValues &o) const { return !(*this == o); }
};

inline const char *settingsFileName() { return "settings.json"; }

struct SettingsFileRead
{
    enum Status { Missing, Invalid, Ok };
    Status status = Missing;
    QJsonDocument document; // the parse result (null unless Ok)
    SettingsValues values;  // converted members; defaults unless Ok
};

// Reads the file read-only, logs the missing/invalid warning, converts each
// member by itself (bad members fall back to false, 0, empty).
SettingsFileRead readSettingsFile(const QString &path = QString::fromLatin1(settingsFileName()));
SettingsValues settingsFromDocument(const QJsonDocument &document);

// The indented JSON text, members in alphabetical order, final line feed.
QByteArray settingsJson(const SettingsValues &values);

// Replaces the file atomically (temporary file + rename); the old file stays
// intact on any failure, whose reason goes into *error.
bool writeSettingsFile(const QString &path, const SettingsValues &values, QString *error);

// Resource path of the translation the language selects.
QString translationResourceFor(const QString &language);
