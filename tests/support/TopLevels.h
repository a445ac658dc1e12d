#pragma once

#include <QApplication>
#include <QList>
#include <QWidget>

namespace murivo::test {

// The visible top-level windows of a kind: message boxes, balloons, dialogs.
template <class Window> QList<Window*> visibleTopLevels() {
    QList<Window*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<Window*>(widget); window != nullptr && window->isVisible()) {
            found << window;
        }
    }
    return found;
}

} // namespace murivo::test
