#pragma once

#include <QtGlobal>

namespace murivo {

// The state a run leaves behind, owned by the main window.
struct RunState {
    // Set by the cancel command; tested at the start of every row.
    bool CancelFlag = false;
    // Set by the pause command; tested at the start of every row, after CancelFlag.
    bool PauseFlag = false;
    // The first row a resumed run draws; written when a run stops on pause and by the restore-row dialog.
    qint32 RestoreY = 0;
};

} // namespace murivo
