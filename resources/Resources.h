#pragma once

#include <QFont>
#include <QIcon>
#include <QPixmap>

namespace murivo::resources {

// The application icon, with its 128, 48, 32 and 16 pixel images.
QIcon applicationIcon();

// The program's picture for the About box: 128 x 128 with an alpha channel.
QPixmap programPicture();

// "Tahoma" at 8 points (11 pixels), or a metric-compatible stand-in when Tahoma is not installed.
QFont tahoma8();

// "MS Sans Serif" at 8 points (11 pixels), or a metric-compatible stand-in.
QFont msSansSerif8();

} // namespace murivo::resources
