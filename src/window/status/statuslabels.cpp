#include "window/status/statuslabels.h"

#include "window/status/elidedlabel.h"
#include "window/wording/statustexts.h"

#include <QStatusBar>

StatusLabels::StatusLabels(QStatusBar *bar, QWidget *owner)
{
    const auto add = [bar, owner](const char *name) {
        auto *label = new ElidedLabel(Qt::ElideRight, owner);
        label->setObjectName(QString::fromLatin1(name));
        label->setContentsMargins(10, 0, 10, 0);
        bar->addPermanentWidget(label);
        return label;
    };
    m_folders.at(LOCAL) = add("folderInfoLocal");
    m_folders.at(REMOTE) = add("folderInfoRemote");
    m_selection = add("selectionInfo");
}

QLabel *StatusLabels::selection() const
{
    return m_selection;
}

FolderStatus::FolderStatus(pathType side, ElidedLabel *label)
    : m_side(side)
    , m_label(label)
{
}

void FolderStatus::show(const QString &folder, int shown, int catalogueRows, int missing, bool comparing,
                        bool incomplete, bool awaited)
{
    QString text = !folder.isEmpty() ? StatusTexts::folderSummary(m_side, shown, catalogueRows, missing, comparing)
        : awaited                    ? StatusTexts::disconnected(m_side)
                                     : StatusTexts::noFolder(m_side);
    if (!folder.isEmpty() && incomplete)
        text += StatusTexts::incompleteMark();
    if (m_label) {
        m_label->setText(text);
        m_label->setToolTip(folder.isEmpty() ? text
                                             : text + QLatin1Char('\n') + StatusTexts::folderToolTip(m_side, folder));
    }
}

void FolderStatus::showDisconnected(const QString &folder)
{
    if (m_label) {
        m_label->setText(StatusTexts::disconnected(m_side));
        m_label->setToolTip(StatusTexts::folderToolTip(m_side, folder));
    }
}
