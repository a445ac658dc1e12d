#pragma once

#include <QApplication>
#include <QGuiApplication>
#include <QList>
#include <QWidget>
#include <QWindow>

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

// The window of the marks that show where a run will land (Ctrl+F7), when it exists.
inline QWindow* landingWindow() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String("LandingPreview")) {
            return window;
        }
    }
    return nullptr;
}

} // namespace murivo::test
