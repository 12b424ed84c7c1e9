/*
 * Puts three labels in the status bar's permanent area, in the order they are made: LOCAL, REMOTE,
 * selection. showFolder() and showDisconnected() then overwrite one side's text and tooltip as a
 * whole, so the last call wins and nothing of an earlier state remains.
 */
#include "window/statuslabels.h"

#include "window/elidedlabel.h"
#include "window/statustexts.h"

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

void StatusLabels::showFolder(pathType side, const QString &folder, int shown, int catalogueRows, int missing,
                              bool comparing, bool incomplete, bool awaited)
{
    // `awaited` is looked at only when `folder` is empty, and `incomplete` only when it is not.
    QString text = !folder.isEmpty() ? StatusTexts::folderSummary(side, shown, catalogueRows, missing, comparing)
        : awaited                    ? StatusTexts::disconnected(side)
                                     : StatusTexts::noFolder(side);
    if (!folder.isEmpty() && incomplete)
        text += StatusTexts::incompleteMark();
    // A null pointer means the label was destroyed; the text is then dropped.
    if (ElidedLabel *label = m_folders.at(side)) {
        label->setText(text);
        label->setToolTip(folder.isEmpty() ? text : text + QLatin1Char('\n') + StatusTexts::folderToolTip(side, folder));
    }
}

void StatusLabels::showDisconnected(pathType side, const QString &folder)
{
    if (QLabel *label = m_folders.at(side)) {
        label->setText(StatusTexts::disconnected(side));
        label->setToolTip(StatusTexts::folderToolTip(side, folder));
    }
}
