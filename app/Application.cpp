#include "app/Application.h"

#include "About/About.h"
#include "failure/Failure.h"
#include "frm_Main/DisplayScale.h"
#include "frm_Main/TrayIcon.h"
#include "frm_Main/frm_Main.h"
#include "platform/ButtonGuardian.h"
#include "platform/EndRequests.h"
#include "platform/GuardedSystem.h"
#include "platform/System.h"
#include "platform/Timers.h"
#include "resources/Resources.h"

#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace murivo {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        reportError(error);
    } catch (...) {
        reportError(std::runtime_error("Unexpected error"));
    }
    return false;
}

void showErrorBox(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), errorBoxText(message),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setWindowIcon(resources::applicationIcon()); // in its title bar, as on the main window
    box.exec();
}

namespace {

// The command line as Qt takes it: Qt removes the arguments it understands, so every application object
// gets a copy of its own.
class CommandLine {
public:
    CommandLine(int argc, char** argv)
        : m_count(argc)
        , m_arguments(argv, argv + argc + 1) {}
    int& count() { return m_count; }
    char** arguments() { return m_arguments.data(); }

private:
    int m_count;
    std::vector<char*> m_arguments;
};

// How much less than the desktop asks Murivo scales its windows so that the main window fits the
// screen; 1 when it fits as it is.
qreal scaleDown() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return 1;
    }
    const qreal desktop = screen->devicePixelRatio();
    const QSize freeArea = (QSizeF(screen->availableGeometry().size()) * desktop).toSize();
    return fittingScale(desktop, freeArea, TMain::designedSize()) / desktop;
}

} // namespace

void keepNoSettings() {
    // Murivo stores nothing, but Qt's own dialogs keep their state in Qt's settings when they are
    // destroyed: the file dialog its folders, history and columns, in QtProject.conf. Those files go in a
    // folder inside the program's own file, which cannot be made: nothing is read from there and every
    // write fails before it touches anything. (Under Windows they go to the registry, which no path
    // changes: there the open dialog is never destroyed, see TMain::btn_loadImageClick.)
    QSettings::setDefaultFormat(QSettings::IniFormat);
    const QString nowhere = QCoreApplication::applicationFilePath() + QStringLiteral("/settings");
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
            QSettings::setPath(format, scope, nowhere);
        }
    }
}

int runMurivo(int argc, char** argv) {
    // First, while the program has a single thread: the guardian that lets the button up if the program
    // ends holding it down (killed, crashed).
    std::unique_ptr<platform::ButtonGuardian> guardian = platform::startButtonGuardian();
    platform::chooseDisplayServer();
    // Qt would end the program without a word that helps; say what is wrong instead.
    platform::DesktopProbe probe = platform::probeDesktop();
    if (!probe.problem.empty()) {
        std::fprintf(stderr, "%s\n", probe.problem.c_str());
        return 1;
    }
    CommandLine first(argc, argv);
    std::optional<Application> application(std::in_place, first.count(), first.arguments());
    // Qt takes its scale once, as the application starts: a window too large for the screen at the
    // desktop's scale is shown at a smaller one by an application started anew (the first has made no
    // window yet). Qt multiplies the desktop's scale by QT_SCALE_FACTOR.
    CommandLine second(argc, argv);
    if (const qreal factor = scaleDown(); factor < 1) {
        application.reset();
        const qreal asked = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                                ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                                : 1.0;
        qputenv("QT_SCALE_FACTOR", QByteArray::number((asked > 0 ? asked : 1.0) * factor, 'g', 17));
        application.emplace(second.count(), second.arguments());
    }
    keepNoSettings();
    probe.hold.reset();               // Qt has its own connection now
    platform::requestPreciseSleeps(); // the waits before the clicks last what they were drawn
    QCoreApplication::setApplicationName(QStringLiteral("Murivo"));
    QGuiApplication::setDesktopFileName(QStringLiteral("murivo"));
    QGuiApplication::setQuitOnLastWindowClosed(false);         // hidden into the tray is not closed
    QApplication::setWindowIcon(resources::applicationIcon()); // every window and box, in its title bar
    setErrorSink(showErrorBox);

    std::unique_ptr<platform::System> system;
    try {
        system = platform::guardedSystem(platform::connectToDesktop(), std::move(guardian));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "murivo: %s\n", error.what());
        showErrorBox(messageOf(error));
        return 1;
    }

    TMain main(*system);
    TAboutBox aboutBox;
    main.setAboutBox(&aboutBox);
    QObject::connect(&main, &TMain::closed, &*application, &QCoreApplication::quit, Qt::QueuedConnection);
    // Asked by the system to end (SIGTERM, SIGINT, SIGHUP): the run under way stops before its next click,
    // what it holds is let go, and the program ends as when its window is closed.
    const std::unique_ptr<platform::EndRequests> endRequests = platform::takeEndRequests(main.endingFlag());
    std::unique_ptr<QSocketNotifier> endRequested;
    if (endRequests) {
        endRequested = std::make_unique<QSocketNotifier>(endRequests->descriptor(), QSocketNotifier::Read);
        QObject::connect(endRequested.get(), &QSocketNotifier::activated, &main, [&main, &endRequests] {
            endRequests->read();
            main.endOnRequest();
        });
    }
    main.show();
    if (const std::optional<std::string> problem = system->startupProblem()) {
        std::fprintf(stderr, "murivo: %s\n", problem->c_str());
        showErrorBox(QString::fromStdString(*problem));
    }
    if (const std::optional<platform::System::Notice> notice = system->startupNotice()) {
        main.JvTrayIcon1->notify(QString::fromStdString(notice->title), QString::fromStdString(notice->text),
                                 10000);
    }
    return QApplication::exec();
}

} // namespace murivo
