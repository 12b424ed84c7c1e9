#include "window/status/folderheading.h"

#include "window/status/elidedlabel.h"
#include "window/wording/sidewording.h"
#include "window/wording/statustexts.h"

#include <QGridLayout>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>

// The texts keep the main window's translation context.

QString HeadingText::text(pathType side, const Folder &folder)
{
    if (folder.path.isEmpty())
        return {};
    const QString path = QDir::toNativeSeparators(folder.path);
    if (!folder.present) {
        const QString what = folder.deviceName.isEmpty() ? path : folder.deviceName;
        return SideWording::of(side, QT_TRANSLATE_NOOP("Tunebridge", "%1（找不到）"),
                               QT_TRANSLATE_NOOP("Tunebridge", "%1（未连接）"))
            .arg(what);
    }
    if (folder.deviceName.isEmpty())
        return path;
    return QCoreApplication::translate("Tunebridge", "%1（%2）").arg(folder.deviceName, path);
}

QString HeadingText::toolTip(pathType side, const Folder &folder)
{
    if (folder.path.isEmpty()) {
        return SideWording::of(side, QT_TRANSLATE_NOOP("Tunebridge", "还没有选择本地文件夹（文件 › 打开文件夹 › 本地文件夹）。"),
                               QT_TRANSLATE_NOOP("Tunebridge", "还没有选择设备文件夹（文件 › 打开文件夹 › 设备文件夹）。"));
    }
    QString tip = StatusTexts::folderToolTip(side, folder.path);
    if (!folder.deviceName.isEmpty())
        tip += QLatin1Char('\n') + QCoreApplication::translate("Tunebridge", "设备：%1").arg(folder.deviceName);
    if (!folder.present) {
        tip += QLatin1Char('\n')
            + SideWording::of(
                side, QT_TRANSLATE_NOOP("Tunebridge", "上次使用的本地文件夹现在不在。它回来后按 F5 或“刷新列表”即可打开。"),
                QT_TRANSLATE_NOOP("Tunebridge", "上次使用的设备文件夹现在不在。连接设备后按 F5 或“刷新列表”即可打开。"));
    }
    return tip;
}

QColor HeadingText::greyed(const QPalette &palette)
{
    // Halfway between the text and the window: plainly dimmer than the
    // text, yet readable in light and dark palettes alike (a disabled
    // text's colour is often too faint to read).
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    return QColor((text.red() + window.red()) / 2, (text.green() + window.green()) / 2,
                  (text.blue() + window.blue()) / 2);
}

FolderHeading::FolderHeading(pathType side, QLabel *caption, QGridLayout *grid, int row, int column)
    : m_side(side)
    , m_caption(caption)
{
    m_label = new ElidedLabel(Qt::ElideMiddle, caption->parentWidget());
    m_label->setObjectName(ofSide(side, QStringLiteral("folderLocal"), QStringLiteral("folderRemote")));
    // As wide as the side, however long the path: shortened, never widening
    // the window. A line of its own, so that a narrow window still shows
    // most of it (the caption's row is full with the filter and the search).
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    grid->addWidget(m_label, row, column);
    show(m_folder);
}

void FolderHeading::show(const HeadingText::Folder &folder)
{
    m_folder = folder;
    if (!m_label)
        return;
    m_label->setText(HeadingText::text(m_side, folder));
    const QString tip = HeadingText::toolTip(m_side, folder);
    m_label->setToolTip(tip);
    if (m_caption)
        m_caption->setToolTip(tip);
    // Greyed out as a disabled label would be, yet still showing its
    // tooltip; otherwise the window's colours, whatever they become.
    QPalette palette;
    if (!folder.present) {
        const QColor grey = HeadingText::greyed(m_label->parentWidget()->palette());
        palette.setColor(QPalette::Active, QPalette::WindowText, grey);
        palette.setColor(QPalette::Inactive, QPalette::WindowText, grey);
    }
    m_label->setPalette(palette);
}

void FolderHeading::setActive(bool active)
{
    if (!m_caption)
        return;
    QFont font = m_caption->font();
    font.setBold(active);
    m_caption->setFont(font);
    // Underlined in the selection's colour, whatever the palette; the line
    // is there, unseen, on the other side too, so neither heading moves.
    m_caption->setStyleSheet(
        active ? QStringLiteral("QLabel { border-style: solid; border-width: 0 0 2px 0; border-color: palette(highlight); }")
               : QStringLiteral("QLabel { border-style: solid; border-width: 0 0 2px 0; border-color: transparent; }"));
}
