#pragma once

#include "testdir.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// The fixture of the suites that drive the main window: each test works in a
// folder of its own (m_work), the working directory, where settings.json is
// read and written; recent folders, preferences and the chooser's state go
// to its "config" folder instead of the user's configuration. Mount points
// added to m_mounts are unmounted after the test.
class WindowSuite : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

protected:
    std::unique_ptr<TestDir> m_work;
    QStringList m_mounts;

private:
    QString m_previousDir;
};

// Mounts a tmpfs with `options` ("ro,size=1m") on `dir`; false where that is
// not permitted.
bool mountTmpfs(const QString &dir, const QString &options);
