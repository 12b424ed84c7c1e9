#pragma once

#include "dialogs/copyresult.h"
#include "modal.h"
#include "tablerows.h"
#include "tunebridge.h"

#include <QAction>
#include <QFileDialog>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QTest>

#include <memory>

// Driving the main window as a user does, for the suites that answer each
// window as it comes (windowdriving.h answers them all while alive).

// The menu command that opens the side's directory chooser.
inline QAction *chooserAction(Tunebridge &window, pathType side)
{
    return window.findChild<QAction *>(side == LOCAL ? QStringLiteral("actionLocal") : QStringLiteral("actionRemote"));
}

// Answers the next directory chooser with `folder`; true once it has.
inline std::shared_ptr<bool> answerFolder(const QString &folder)
{
    auto answered = std::make_shared<bool>(false);
    whenModal<QFileDialog>([folder, answered](QFileDialog *dialog) {
        *answered = true;
        dialog->setDirectory(folder);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    return answered;
}

inline void cancelFolder()
{
    whenModal<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
}

// Chooses a side's folder as a user does: through the menu and the real
// directory chooser, answered as soon as it shows. The window scans it
// before this returns.
inline void choose(Tunebridge &window, pathType side, const QString &folder)
{
    const auto answered = answerFolder(folder);
    chooserAction(window, side)->trigger();
    QVERIFY2(*answered, "the directory chooser never opened");
}

// Answers the next copy report with its button and keeps its text.
inline std::shared_ptr<QString> answerCopyReport()
{
    auto text = std::make_shared<QString>();
    whenModal<CopyResult>([text](CopyResult *dialog) {
        *text = dialog->text();
        dialog->findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
    });
    return text;
}

inline QTableWidget *tableOf(Tunebridge &window, pathType side)
{
    return window.findChild<QTableWidget *>(side == LOCAL ? QStringLiteral("tableWidgetLocal")
                                                          : QStringLiteral("tableWidgetRemote"));
}

// The file names of a side's rows that the other side lacks, sorted.
inline QStringList markedFiles(Tunebridge &window, pathType side)
{
    QStringList out;
    for (int row = 0; row < tableOf(window, side)->rowCount(); ++row) {
        if (window.lacksOnOtherSide(side, row))
            out << tableOf(window, side)->item(row, 0)->data(RowData::FileName).toString();
    }
    out.sort();
    return out;
}

// Shows the window and makes it the active one, so that shortcuts and Tab
// reach it; false where the platform does not activate windows.
inline bool activate(QWidget &window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}
