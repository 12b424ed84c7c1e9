#pragma once

#include "devices/folderkind.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

class FolderTree;

// Names a target folder can hold. Works on catalogue names (core/filenames.h),
// which may be relative paths ("Artist/Album/song.mp3"): each part is
// checked and changed by itself, and the parts keep their order.

// Whether every part of the name may be created as it is under `rules`.
bool nameFits(const QString &catalogueName, NameRules rules);

// The name with every part made acceptable under `rules`. Windows rules:
// each refused character replaced by a look-alike that is allowed ('"' by
// '\'', the others and control characters by '_'), trailing dots and spaces
// dropped, a DOS device name given a '_' after its stem ("CON.mp3" ->
// "CON_.mp3"), bytes that are not UTF-8 replaced by '_', and a part longer
// than 255 UTF-16 units shortened, keeping its extension and whole
// characters. Posix rules: a part longer than 255 bytes shortened the same
// way. A name that fits comes back unchanged.
QString nameForTarget(const QString &catalogueName, NameRules rules);

// The n-th variant of a name (n >= 2) for a collision: " (n)" before the
// extension of its last part ("case.mp3" -> "case (2).mp3"), still within
// the length limit of `rules`.
QString numberedName(const QString &catalogueName, int n, NameRules rules);

// The form in which two names are compared on a file system that does not
// tell letter case apart.
QString foldedName(const QString &catalogueName);

// The names a copy's target holds where the plan looks, and the names the
// plan gives out. On a target that does not tell letter case apart, names
// are compared folded, from a listing of each folder (the file system itself
// would find "Case.mp3" when asked for "case.mp3" and not say which).
class TargetNames
{
public:
    TargetNames(FolderTree &tree, const FolderKind &kind) : m_tree(tree), m_kind(kind) {}

    // The file of exactly this name on the target: its size, -2 when it is
    // not a regular file, -1 when there is none.
    qint64 exactSize(const QByteArray &relative);
    // Whether a file of this name, or of one the target takes for it, is
    // there or given out by this plan (to another song than `source`).
    bool taken(const QString &targetName, const QString &source);
    bool claimedBy(const QString &targetName, const QString &source) const;
    void claim(const QString &targetName, const QString &source);

    // Where a song lands: the name the target can hold, numbered when that
    // is taken by something else; empty when every number is taken. `same`
    // is set when the name holds this very song already (same size), from
    // an earlier copy.
    QString landingName(const QString &name, qint64 size, NameRules rules, bool *same);

private:
    struct Listing
    {
        QSet<QByteArray> exact;
        QSet<QString> folded;
    };

    QString key(const QString &targetName) const;
    const Listing &listing(const QByteArray &folder);

    FolderTree &m_tree;
    const FolderKind &m_kind;
    QHash<QByteArray, Listing> m_listings;
    QHash<QString, QString> m_claimed; // target name (folded where case is not told apart) -> source name
};
