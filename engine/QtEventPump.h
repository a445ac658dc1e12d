#pragma once

#include "engine/RunSeam.h"

#include <QCoreApplication>

namespace murivo {

// Processes the Qt application's pending events. Between empty rows it leaves them to the next row the run
// tells in full, at most a frame later and before any click: handling them costs more than such a row.
class QtEventPump final : public EventPump {
public:
    void processPendingEvents() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
    bool processPendingEventsBetweenEmptyRows() override { return false; }
};

} // namespace murivo
