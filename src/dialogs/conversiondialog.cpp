/*
 * Lets the user choose how songs are converted for one device, and keeps that choice under the
 * device's folder identity. The stored setting fills the widgets, setting() reads them back, and
 * the caller saves the result only after the dialog is accepted. The widgets hold the whole state,
 * so the cost text is worked out from them afresh after each change.
 */
#include "conversiondialog.h"

#include "window/sidepane.h"
#include "window/wording/conversionwording.h"
#include "window/wording/problemmessages.h"

#include <QAction>
#include <QMessageBox>

ConversionDialog::ConversionDialog(const QString &deviceName, const ConversionSetting &setting, QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    ui.deviceLabel->setText(tr("设备：%1").arg(deviceName));
    ui.formatBox->addItem(tr("照原样复制"), int(ConvertFormat::None));
    ui.formatBox->addItem(QStringLiteral("MP3 (LAME VBR)"), int(ConvertFormat::Mp3));
    ui.formatBox->addItem(QStringLiteral("AAC"), int(ConvertFormat::Aac));
    ui.formatBox->addItem(QStringLiteral("Opus"), int(ConvertFormat::Opus));
    ui.coverBox->setSpecialValueText(tr("不缩小"));
    ui.formatBox->setCurrentIndex(ui.formatBox->findData(int(setting.format)));
    // No signal is connected yet, so this is called by hand. It must run before the stored quality
    // is set, since it sets the range and overwrites the value with the default.
    formatChosen();
    if (setting.converts())
        ui.qualityBox->setValue(setting.effectiveQuality());
    ui.convertLossyBox->setChecked(setting.convertLossy);
    ui.coverBox->setValue(setting.coverMaxEdge);
    showCost();
    // The cost is refreshed here too, because the quality box stays silent when its value does not
    // change, as on a switch to plain copying.
    connect(ui.formatBox, &QComboBox::currentIndexChanged, this, [this] {
        formatChosen();
        showCost();
    });
    connect(ui.qualityBox, &QSpinBox::valueChanged, this, &ConversionDialog::showCost);
    connect(ui.convertLossyBox, &QCheckBox::toggled, this, &ConversionDialog::showCost);
    connect(ui.buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui.buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

ConversionSetting ConversionDialog::setting() const
{
    ConversionSetting chosen;
    chosen.format = ConvertFormat(ui.formatBox->currentData().toInt());
    // When copying unchanged, the quality box may still show a number from an earlier format, so
    // it is not read.
    if (chosen.converts())
        chosen.quality = ui.qualityBox->value();
    // A disabled box keeps its tick, hence the test of the format as well.
    chosen.convertLossy = chosen.converts() && ui.convertLossyBox->isChecked();
    chosen.coverMaxEdge = ui.coverBox->value();
    return chosen;
}

void ConversionDialog::formatChosen()
{
    const auto format = ConvertFormat(ui.formatBox->currentData().toInt());
    const bool converts = format != ConvertFormat::None;
    for (QWidget *w : {static_cast<QWidget *>(ui.qualityBox), static_cast<QWidget *>(ui.qualityLabel),
                       static_cast<QWidget *>(ui.convertLossyBox), static_cast<QWidget *>(ui.coverBox),
                       static_cast<QWidget *>(ui.coverLabel)})
        w->setEnabled(converts);
    if (!converts)
        return;
    // The range comes before the value, which the spin box would otherwise clamp to the previous
    // format's limits.
    ui.qualityBox->setRange(lowestQuality(format), highestQuality(format));
    ui.qualityBox->setSuffix(format == ConvertFormat::Mp3 ? QString() : QStringLiteral(" kbit/s"));
    ui.qualityBox->setPrefix(format == ConvertFormat::Mp3 ? QStringLiteral("V") : QString());
    ui.qualityBox->setValue(defaultQuality(format));
}

void ConversionDialog::showCost()
{
    const ConversionSetting chosen = setting();
    if (!chosen.converts()) {
        ui.costLabel->setText(tr("歌曲照原样复制，不花额外的时间。"));
        return;
    }
    // Bits per second to megabytes per minute: 192000 * 60 / 8 / 1e6 = 1.44, shown as 1.4.
    const double megabytesPerMinute = double(chosen.bitRate()) * 60 / 8 / 1e6;
    ui.costLabel->setText(tr("%1。每分钟音乐约 %2 MB；转换在复制时进行，使用所有处理器核心。")
                              .arg(ConversionWording::settingText(chosen))
                              .arg(megabytesPerMinute, 0, 'f', 1));
}

void chooseConversionFor(QWidget *parent, const Side &device)
{
    if (!device.hasFolder()) {
        ProblemMessages::noTargetFolder(parent, REMOTE);
        return;
    }
    const FolderIdentity &identity = device.folder().identity;
    // The setting is stored by identity, so without a valid one the dialog is not opened.
    if (!identity.isValid()) {
        QMessageBox::information(parent, ConversionDialog::tr("设备的转换方式"),
                                 ConversionDialog::tr("无法识别这个设备，不能为它记住转换方式。"));
        return;
    }
    const QString name = device.folder().deviceName();
    ConversionDialog dialog(name.isEmpty() ? device.path() : name, loadConversionSetting(identity), parent);
    if (dialog.exec() == QDialog::Accepted && !saveConversionSetting(identity, dialog.setting()))
        QMessageBox::warning(parent, ConversionDialog::tr("设备的转换方式"),
                             ConversionDialog::tr("无法保存这个设备的转换方式。"));
}

void showConversionIn(QAction *action, const Side *device)
{
    // The tests run left to right, so a null device or one without a folder is never asked for its
    // identity; either gives the plain label.
    const QString choice = device && device->hasFolder() && device->folder().identity.isValid()
        ? ConversionWording::settingText(loadConversionSetting(device->folder().identity))
        : QString();
    action->setText(choice.isEmpty() ? ConversionDialog::tr("设备的转换方式(&C)…")
                                     : ConversionDialog::tr("设备的转换方式(&C)：%1…").arg(choice));
}
