/*
 * Turns a conversion choice into a short phrase, adds how many songs it affects, and places that
 * under the low-space message in a Yes/No question. The question only reports the answer; starting
 * or dropping the copy is left to the caller.
 */
#include "window/wording/conversionwording.h"

#include "window/wording/problemmessages.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace ConversionWording {

QString settingText(const ConversionSetting &setting)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("Tunebridge", text); };
    QString text;
    switch (setting.format) {
    case ConvertFormat::None:
        // Returns before the suffix for lossy formats is added, so convertLossy has no effect on
        // the text when nothing is converted.
        return tr("照原样复制");
    case ConvertFormat::Mp3:
        text = tr("无损歌曲转为 MP3（VBR 质量 %1）").arg(setting.effectiveQuality());
        break;
    case ConvertFormat::Aac:
        text = tr("无损歌曲转为 AAC（%1 kbit/s）").arg(setting.effectiveQuality());
        break;
    case ConvertFormat::Opus:
        text = tr("无损歌曲转为 Opus（%1 kbit/s）").arg(setting.effectiveQuality());
        break;
    }
    if (setting.convertLossy)
        text += tr("，其他有损格式也转换");
    return text;
}

QString estimateNote(const ConversionSetting &setting, int conversions)
{
    return QCoreApplication::translate("Tunebridge", "%1：%2 首歌曲将被转换，所需空间是估计值。")
        .arg(settingText(setting))
        .arg(conversions);
}

bool copyDespiteLowSpace(const CopyPlan &plan, qint64 available)
{
    const QString text = ProblemMessages::lowSpaceText(plan.size, plan.roomNeeded, available) + QStringLiteral("\n\n")
        + estimateNote(plan.conversion, plan.conversions);
    // No is the default button, so pressing Enter or closing the box does not count as consent to
    // copy.
    return QMessageBox::warning(nullptr, QCoreApplication::translate("Tunebridge", "空间不足"), text,
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

} // namespace ConversionWording
