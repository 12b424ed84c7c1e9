#pragma once

#include "ui_LoadingPage.h"
#include "window/progress/timeleft.h"

#include <QWidget>

// The busy window of a folder scan: how many new files have been read, and
// a Cancel button. Shown application-modal so nothing else starts while the
// scan lets the event loop paint.
class LoadingPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoadingPage)

public:
    explicit LoadingPage(QWidget *parent = nullptr);
    ~LoadingPage() override;

    void showPage(); // shows the window, progress reset, not cancelled
    void stopPage(); // hides it; the object stays for the next scan

    void setProgress(int done, int total); // "done / total", then the time left once it can be told
    // The line above the bar, e.g. which folder is scanned; the form's text
    // when empty. A long folder is shortened in its middle, full in the tooltip.
    void setMessage(const QString &text, const QString &folder = QString());
    // The file being read, on a line of its own under the message; empty
    // takes the line away.
    void setSong(const QString &song);
    bool cancelRequested() const { return m_cancelRequested; }

protected:
    void changeEvent(QEvent *event) override; // re-applies texts on a language change

private:
    void showMessage();

    Ui_LoadingPageClass ui;
    bool m_cancelRequested = false;
    QString m_message;
    QString m_folder;
    QString m_song;
    TimeLeft m_timeLeft;
};
