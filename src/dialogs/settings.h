#pragma once

#include "base/settingsfile.h"
#include "ui_Settings.h"

#include <QMetaType>
#include <QWidget>

// The settings window: presets its controls from settings.json (and the
// folder habits from the user's configuration) and hands the confirmed
// record to whoever listens to confirmPressed.
class Settings final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Settings)

public:
    using set = SettingsValues;

    explicit Settings(QWidget *parent = nullptr);
    ~Settings() override;

    Settings::set getSettings() const;
    // The folder habits as ticked; the listener of confirmPressed stores them.
    bool reopensLastFolders() const;
    bool includesSubfolders() const;

    // Ticks the button of the language the application shows: "Chinese"
    // ticks 中文, any other name English.
    void showLanguage(const QString &language);

signals:
    void confirmPressed(Settings::set entity);

public slots:
    void on_confirmButton_clicked();

protected:
    void changeEvent(QEvent *event) override;

private:
    Ui_SettingsClass ui;
};

Q_DECLARE_METATYPE(Settings::set)
