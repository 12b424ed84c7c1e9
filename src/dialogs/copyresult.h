#pragma once

#include "ui_CopyResult.h"
#include "window/wording/copywording.h"

#include <QDialog>

class QAction;

// The copy report: the outcome in one line, then the songs grouped by what
// became of them, each group a heading that folds. Lines can be selected
// and copied (Ctrl+C, the context menu, the button). When songs were held
// back for want of lyrics, a button offers to send them too: the window
// then ends with SendHeldBack. Its buttons close and release the window.
class CopyResult final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CopyResult)

public:
    enum Outcome { SendHeldBack = 2 };

    explicit CopyResult(QWidget *parent = nullptr);
    ~CopyResult() override;

    void setReport(const CopyReport &report);

    // What the window shows, as copyReportText words it: the summary, each
    // heading, its lines indented by two spaces.
    QString text() const;
    // The selected lines in the same form (a selected heading brings its
    // lines); the whole report when nothing is selected.
    QString selectedText() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void copyToClipboard();
    void retranslate();

    Ui_CopyResultClass ui;
    QAction *m_copy = nullptr;
    int m_heldBack = 0;
};
