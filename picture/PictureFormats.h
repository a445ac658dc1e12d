#pragma once

#include "picture/Picture.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <span>

namespace murivo {

// One registered picture format: its file extension, the text the open dialog shows, its kind.
struct PictureFormat {
    const char* extension;
    const char* description;
    PictureKind kind;
};

// Every registered format, in the order the open dialog lists them.
std::span<const PictureFormat> pictureFormats();

// The format for a file name's extension, compared without regard to case.
std::optional<PictureFormat> formatForFile(const QString& fileName);

// The open dialog's filter: one entry taking every format, then one entry per format.
QString openPictureFilter();

// Reads a picture file as the kind its extension names. Throws a Failure with the reader's message
// (what is wrong, which file) when the extension is unknown or the file can't be read.
Picture loadPicture(const QString& fileName);

// Reads a picture of the given kind from bytes; fileName only names the file in messages.
Picture readPicture(PictureKind kind, const QByteArray& data, const QString& fileName);

} // namespace murivo
