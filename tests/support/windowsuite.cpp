/*
 * Gives each window test a temporary folder as working directory and settings location, through
 * the hooks Qt Test runs around a test function.
 */
#include "windowsuite.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTest>

void WindowSuite::init()
{
    m_work = std::make_unique<TestDir>();
    QVERIFY(m_work->isValid());
    m_previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_work->path()));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_work->createDir(QStringLiteral("config")));
}

void WindowSuite::cleanup()
{
    // Unmounting comes before the reset below, since a mount inside the folder would hinder its
    // removal.
    for (const QString &mount : std::as_const(m_mounts))
        QProcess::execute(QStringLiteral("umount"), {mount});
    m_mounts.clear();
    QDir::setCurrent(m_previousDir);
    m_work.reset();
}

bool mountTmpfs(const QString &dir, const QString &options)
{
    return QProcess::execute(QStringLiteral("mount"),
                             {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), options,
                              QStringLiteral("tmpfs"), dir})
        == 0;
}
