#pragma once

#include <QByteArray>
#include <QString>

// Nested folders below `folder`, starting with `first`, whose deepest path is
// longer than PATH_MAX (22 levels of 200-byte names): what no path-based call
// reaches. Removed again, by descriptors, when destroyed (QTemporaryDir's
// removal goes by paths, which fail past PATH_MAX).
class TooLongPath
{
public:
    TooLongPath(const QString &folder, const QByteArray &first);
    ~TooLongPath();
    TooLongPath(const TooLongPath &) = delete;
    TooLongPath &operator=(const TooLongPath &) = delete;

    bool isValid() const { return m_valid; }

private:
    QString m_folder;
    QByteArray m_first;
    bool m_valid = false;
};
