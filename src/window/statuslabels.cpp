#include "window/statuslabels.h"

#include "window/statustexts.h"

#include <QLabel>
#include <QStatusBar>

StatusLabels::StatusLabels(QStatusBar *bar, QWidget *owner)
{
    const auto add = [bar, owner](const char *name) {
        auto *label = new QLabel(owner);
        label->setObjectName(QString::fromLatin1(name));
        label->setContentsMargins(10, 0, 10, 0);
        bar->addPermanentWidget(label);
        return label;
    };
    m_folders.at(LOCAL) = add("folderInfoLocal");
    m_folders.at(REMOTE) = add("folderInfoRemote");
    m_selection = add("selectionInfo");
}

void StatusLabels::showFolder(pathType side, QLabel *heading, const QString &folder, int shown, int catalogueRows,
                              int missing, bool comparing)
{
    const QString text = folder.isEmpty()
                             ? StatusTexts::noFolder(side)
                             : StatusTexts::folderSummary(side, shown, catalogueRows, missing, comparing);
    const QString tip = folder.isEmpty() ? text : StatusTexts::folderToolTip(side, folder);
    if (QLabel *label = m_folders.at(side)) {
        label->setText(text);
        label->setToolTip(tip);
    }
    heading->setToolTip(tip);
}

void StatusLabels::showDisconnected(pathType side, const QString &folder)
{
    if (QLabel *label = m_folders.at(side)) {
        label->setText(StatusTexts::disconnected(side));
        label->setToolTip(StatusTexts::folderToolTip(side, folder));
    }
}
