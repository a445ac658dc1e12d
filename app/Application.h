#pragma once

#include <QApplication>

namespace murivo {

// The application object: whatever an event handler lets escape ends in the error box.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The error box: the application title as caption, the error icon, OK, and the message with "."
// added by the usual rule.
void showErrorBox(const QString& message);

// Points Qt's settings (where its dialogs keep their state) at a place that cannot be written or read.
void keepNoSettings();

// Sets everything up in order and runs the message loop; the program's exit code.
int runMurivo(int argc, char** argv);

} // namespace murivo
