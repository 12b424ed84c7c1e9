#pragma once

#include "convert/conversionsetting.h"
#include "ui_ConversionDialog.h"

#include <QDialog>

// The device's choice for lossless songs: as they are, or converted to MP3,
// AAC or Opus at a quality, with what that costs said beside it.
class ConversionDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConversionDialog)

public:
    ConversionDialog(const QString &deviceName, const ConversionSetting &setting, QWidget *parent = nullptr);

    ConversionSetting setting() const;

private:
    void formatChosen();
    void showCost();

    Ui_ConversionDialogClass ui;
};

class Side;
class QAction;

// Asks for the device side's choice and keeps it with the device; says why
// when there is no device folder or it has no identity to keep it by.
void chooseConversionFor(QWidget *parent, const Side &device);
// The menu command's text with the device's present choice in it (none
// without a device side).
void showConversionIn(QAction *action, const Side *device);
