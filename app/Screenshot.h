// Screenshots: the frame as a PNG file in the player's pictures folder.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

#include "engine/Result.h"

// "<pictures>/Vel" in the player's pictures folder (QStandardPaths); empty when the system names
// none.
QString ScreenshotFolder();

// Writes `frame` into `folder` (made when missing) as "vel-YYYYMMDD-HHMMSS.png" after `when`, or
// with "-2", "-3", ... before ".png" when that name is taken: a file already there is never
// written over. Gives the new file's path, or what kept it from being written (naming the folder
// or the file); nothing is left behind then.
VelResult<QString> SaveScreenshot(const QImage& frame, const QString& folder,
                                  const QDateTime& when);
