#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/cataloguehome.h"
#include "catalogue/cataloguewriter.h"
#include "window/side.h"

#include <QString>

class QWidget;
struct FolderKind;

// What the window says about a folder's device and the catalogue it keeps:
// where the catalogue lives when not in the folder, a device that was
// unplugged or replaced, a catalogue that holds code, a write-back that
// failed. Words for people, and a line in the log.
namespace DeviceMessages {

// The folder's catalogue holds a view or trigger (or musicInfo is not a
// table): it is not used.
void catalogueRefused(QWidget *parent, const QString &folder, const CatalogueCheck &check);

// Where the catalogue lives and why, said once when that is decided for a
// folder: a phone, a read-only folder, a catalogue that is a link...
void catalogueKeptElsewhere(QWidget *parent, const QString &folder, CatalogueHomeReason reason,
                            const QString &deviceName);

// The status-bar line of a side whose folder is not there now.
QString disconnectedLine(pathType side, const QString &folder);

// Another file system is at the folder's path: asks whether to use it as
// the side's folder from now on. True for yes.
bool useReplacedDevice(QWidget *parent, pathType side, const QString &folder);

// Why a folder cannot receive songs, in words; empty when it can.
QString whyNoCopiesInto(const FolderKind &kind, CatalogueHomeReason reason);

// A copy was refused before it started: the folder on one side is not
// there, or cannot receive songs.
void copyRefused(QWidget *parent, const QString &folder, const QString &why);

// The catalogue could not be written (by the scan, or back to the device):
// the table shows what the folder holds, the catalogue is written at the
// next scan that can.
QString writeFailureText(WriteFailure failure);
QString writeBackFailureText(WriteBackResult::Failure failure);
void catalogueNotUpdated(QWidget *parent, const QString &folder, const QString &why, const QString &detail);

// The user's data folder cannot be written (`error`, an errno), so the
// catalogue of `folder` is used from a temporary copy of its own and not
// written back: the data folder, its path and the reason are the cause.
void dataFolderUnwritable(QWidget *parent, const QString &folder, int error);

// Songs a killed copy left half-written on the device were finished or
// removed before the scan: one line each.
void interruptedCopiesFinished(QWidget *parent, const QString &folder, const QStringList &lines);

} // namespace DeviceMessages
