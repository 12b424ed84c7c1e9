#pragma once

#include "convert/conversionsetting.h"
#include "copy/copytypes.h"

#include <QString>

// What the window says about converting songs for a device: the choice in
// a few words, and the room check of a copy whose sizes are estimates.
namespace ConversionWording {

// "照原样复制" or "无损歌曲转为 MP3（VBR 质量 2）".
QString settingText(const ConversionSetting &setting);
// The extra lines of a copy's room check when songs are converted.
QString estimateNote(const ConversionSetting &setting, int conversions);
// Asks whether to copy although the estimate says the device is too small.
bool copyDespiteLowSpace(const CopyPlan &plan, qint64 available);

} // namespace ConversionWording
