#pragma once

#include "copy/copyengine.h"

#include "window/side.h"

#include <QString>

class QWidget;
struct ScanOutcome;
struct SubfolderSongs;

// What the window says when a folder, its catalogue or the settings file let
// it down: the reason in words a user understands, and a line in the log;
// and what it asks when a chosen folder is not what it seems.
namespace ProblemMessages {

void noFolder(QWidget *parent);                     // an action needs a folder on its side
void noTargetFolder(QWidget *parent, pathType to); // a copy needs a folder to go to
void catalogueNotOpened(QWidget *parent, const QString &folder, const QString &error);
// Nothing when the scan met no problem.
void scanProblem(QWidget *parent, const QString &folder, const ScanOutcome &outcome);
// Sub-folders a scan skipped because they could not be read; the rest of
// the library shows. The list, with each reason, is in the details.
void subfoldersUnreadable(QWidget *parent, const QString &folder, const ScanOutcome &outcome);
void recentFolderGone(QWidget *parent, const QString &folder);
void settingsNotSaved(QWidget *parent, const QString &file, const QString &error);
// Asks whether to show on `side` the folder the other side shows already;
// true for yes.
bool showSameFolderTwice(QWidget *parent, pathType side, const QString &folder);
// The folder has no songs of its own but `below` in its sub-folders: asks
// whether to read sub-folders (of this and every later folder); true for yes.
bool includeSubfolders(QWidget *parent, const SubfolderSongs &below);
// The status bar's line when the desktop's file manager did not open.
QString fileManagerNotOpened(const QString &folder);
// The songs' size as the selection says it (`selected`), the room a copy
// of them takes (whole allocation units and the catalogue's growth) and the
// target's free room; also how many lyrics hold back.
QString lowSpaceText(const CopySize &selected, qint64 roomNeeded, qint64 bytesAvailable);
// Asks whether to copy although the target looks too small; true for yes.
bool copyDespiteLowSpace(const CopySize &selected, qint64 roomNeeded, qint64 bytesAvailable);

} // namespace ProblemMessages
