#pragma once

#include <QSettings>

// The user's configuration file of Tunebridge (~/.config/Tunebridge/Tunebridge.conf):
// recent folders and preferences. Short-lived: open one where a value is read
// or written.
class UserConfig final : public QSettings
{
public:
    UserConfig()
        : QSettings(QStringLiteral("Tunebridge"), QStringLiteral("Tunebridge"))
    {
    }
};
