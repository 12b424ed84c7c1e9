#include "window/progress/copyprogresswindow.h"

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
    m_dialog.setAutoReset(false);
    m_dialog.setAutoClose(false);
}

bool CopyProgressWindow::looked(int done, int total)
{
    if (m_pacer.due(done, total)) {
        m_dialog.setValue(done);
        QCoreApplication::processEvents();
        m_pacer.painted();
    }
    return !m_dialog.wasCanceled();
}

bool CopyProgressWindow::copied(int done, int total, const QString &name)
{
    if (m_pacer.due(done, total)) {
        if (done < total && m_converting)
            m_dialog.setLabelText(convertingText(done, total, name));
        else if (done < total)
            m_dialog.setLabelText(
                QCoreApplication::translate("Tunebridge", "正在复制 %1（%2 / %3）").arg(name).arg(done + 1).arg(total));
        m_dialog.setValue(done);
        QCoreApplication::processEvents();
        m_pacer.painted();
    }
    return !m_dialog.wasCanceled();
}

void CopyProgressWindow::lookingOver()
{
    m_dialog.reset();
}

QString CopyProgressWindow::convertingText(int done, int total, const QString &name) const
{
    QString text = QCoreApplication::translate("Tunebridge", "正在转换 %1（已完成 %2 / %3）").arg(name).arg(done).arg(total);
    // Songs are alike enough in length for the pace so far to tell.
    if (done > 0) {
        const qint64 left = m_started.elapsed() / 1000 * (total - done) / done;
        text += QLatin1Char('\n')
            + QCoreApplication::translate("Tunebridge", "剩余时间约 %1:%2")
                  .arg(left / 60)
                  .arg(left % 60, 2, 10, QLatin1Char('0'));
    }
    return text;
}

void CopyProgressWindow::copyStarts(int files, bool converting)
{
    m_converting = converting;
    m_started.start();
    m_dialog.setRange(0, files);
    m_pacer.painted();
}

void CopyProgressWindow::close()
{
    m_dialog.close();
}
