#pragma once

#include "engine/RunSeam.h"

#include <QCoreApplication>

namespace murivo {

// Processes the Qt application's pending events.
class QtEventPump final : public EventPump {
public:
    void processPendingEvents() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
};

} // namespace murivo
