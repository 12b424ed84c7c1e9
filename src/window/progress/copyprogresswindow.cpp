/*
 * Drives one progress dialog through the two stages of a copy. The caller reports each step
 * through looked(), then calls lookingOver() and copyStarts() before reporting through copied().
 * Painting is paced, but the cancel flag is read at every step, and a click on Cancel reaches it
 * while events are processed.
 */
#include "window/progress/copyprogresswindow.h"

#include "window/wording/sidewording.h"

#include <QCoreApplication>
#include <QIcon>

// The texts keep the main window's translation context.
CopyProgressWindow::CopyProgressWindow(int songs)
    : m_dialog(QCoreApplication::translate("Tunebridge", "正在检查要复制的歌曲…"),
               QCoreApplication::translate("Tunebridge", "取消"), 0, songs)
{
    m_dialog.setWindowTitle(QCoreApplication::translate("Tunebridge", "复制"));
    m_dialog.setWindowIcon(QIcon(QStringLiteral(":/Tunebridge.ico")));
    m_dialog.setWindowModality(Qt::ApplicationModal);
    m_dialog.setMinimumDuration(500);
    // Otherwise reaching the maximum at the end of the first stage would reset the dialog before
    // the second begins.
    m_dialog.setAutoReset(false);
    m_dialog.setAutoClose(false);
}

bool CopyProgressWindow::looked(int done, int total)
{
    if (m_pacer.due(done, total)) {
        const QString left = timeLeftText(m_timeLeft.update(done, total));
        const QString looking = QCoreApplication::translate("Tunebridge", "正在检查要复制的歌曲…");
        m_dialog.setLabelText(left.isEmpty() ? looking : looking + QLatin1Char('\n') + left);
        m_dialog.setValue(done);
        QCoreApplication::processEvents();
        m_pacer.painted();
    }
    return !m_dialog.wasCanceled();
}

bool CopyProgressWindow::copied(int done, int total, const QString &name)
{
    if (m_pacer.due(done, total)) {
        const QString left = timeLeftText(m_timeLeft.update(done, total));
        if (done < total) {
            // The name is the song being worked on: with 4 of 10 done, a plain copy shows 5 / 10,
            // while a conversion shows 4 completed. At the end no song is left to name, so the
            // label stays.
            const QString line =
                m_converting
                    ? QCoreApplication::translate("Tunebridge", "正在转换 %1（已完成 %2 / %3）")
                          .arg(name, windowNumbers().toString(done), windowNumbers().toString(total))
                    : QCoreApplication::translate("Tunebridge", "正在复制 %1（%2 / %3）")
                          .arg(name, windowNumbers().toString(done + 1), windowNumbers().toString(total));
            m_dialog.setLabelText(left.isEmpty() ? line : line + QLatin1Char('\n') + left);
        }
        m_dialog.setValue(done);
        QCoreApplication::processEvents();
        m_pacer.painted();
    }
    return !m_dialog.wasCanceled();
}

// The reset forgets a cancel, so the caller must act on the result of looked() before this.
void CopyProgressWindow::lookingOver()
{
    m_dialog.reset();
}

void CopyProgressWindow::copyStarts(int files, bool converting)
{
    m_converting = converting;
    m_dialog.setRange(0, files);
    // The pace of looking at songs says nothing about copying them, so the estimate starts from
    // zero.
    m_timeLeft.restart();
    m_pacer.painted();
}

QString CopyProgressWindow::labelText() const
{
    return m_dialog.labelText();
}

void CopyProgressWindow::close()
{
    m_dialog.close();
}
