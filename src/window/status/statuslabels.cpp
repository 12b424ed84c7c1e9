/*
 * Builds the labels for the lasting figures and words the state of each side's folder. The
 * constructor makes all three labels; a FolderStatus writes into the one label it is given,
 * replacing its text and tooltip as a whole at each call. The labels are held through QPointer, so
 * they may be destroyed with the window before the objects here.
 */
#include "window/status/statuslabels.h"

#include "window/status/elidedlabel.h"
#include "window/wording/statustexts.h"

#include <QGridLayout>
#include <QStatusBar>

StatusLabels::StatusLabels(QStatusBar *bar, QGridLayout *grid, int row, QWidget *owner)
{
    const auto label = [owner](const char *name) {
        auto *made = new ElidedLabel(Qt::ElideRight, owner);
        made->setObjectName(QString::fromLatin1(name));
        return made;
    };
    m_folders.at(LOCAL) = label("folderInfoLocal");
    m_folders.at(REMOTE) = label("folderInfoRemote");
    grid->addWidget(m_folders.at(LOCAL), row, 0);
    grid->addWidget(m_folders.at(REMOTE), row, 2);
    m_selection = label("selectionInfo");
    m_selection->setContentsMargins(10, 0, 10, 0);
    // The bar becomes the label's parent here, in place of `owner`.
    bar->addPermanentWidget(m_selection);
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
    // A folder outranks `awaited`: the cases are tried in order, so `awaited` matters only while
    // the folder is empty.
    QString text = !folder.isEmpty() ? StatusTexts::folderSummary(m_side, shown, catalogueRows, missing, comparing)
        : awaited                    ? StatusTexts::disconnected(m_side)
                                     : StatusTexts::noFolder(m_side);
    // Without a folder there is no list to mark, so `incomplete` is ignored then.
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
