#pragma once

#include "devices/folderkind.h"

#include <QString>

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
