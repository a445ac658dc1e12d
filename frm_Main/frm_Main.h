#pragma once

#include "engine/ClickPacing.h"
#include "engine/ColourRuns.h"
#include "engine/DrawingCheck.h"
#include "engine/DrawingRun.h"
#include "engine/Nesting.h"
#include "engine/RunSeam.h"
#include "engine/RunState.h"
#include "failure/Failure.h"
#include "picture/Picture.h"
#include "picture/functions.h"
#include "platform/System.h"

#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QAction;

namespace murivo {
class ApplicationHotKey;
class LabeledEdit;
class OpenPictureDialog;
class PictureArea;
class StatusBar;
class TrayIcon;
} // namespace murivo

// The main window: it owns the loaded picture, the fields a run reads, the run state, the five
// hotkeys and the three with Ctrl, the tray icon and the cursor readout.
class TMain : public QWidget, public murivo::RunState {
    Q_OBJECT
public:
    // Registers the hotkeys on the desktop's system, which must outlive the window.
    explicit TMain(murivo::platform::System& system, QWidget* parent = nullptr);
    ~TMain() override;

    // The client area's size at 100 %.
    static QSize designedSize();

    // The run: every row, or from RestoreY on.
    void StartDrawing();
    void ResumeDrawing();
    // The same runs drawing each run of the colour within a row as one stroke.
    void StartStrokes();
    void ResumeStrokes();
    // Shows for a while where a run started now would click, clicking nothing.
    void ShowLanding();
    // Compares the screen with what the last run meant to draw, and clicks again what did not show.
    void CheckDrawing();

    // Handlers, as the window's events call them.
    void FormCreate();
    void JvApplicationHotKey1HotKey();
    void JvApplicationHotKey2HotKey();
    void JvApplicationHotKey3HotKey();
    void JvApplicationHotKey4HotKey();
    void JvApplicationHotKey4HotKeyRegisterFailed();
    void JvApplicationHotKey6HotKey();
    void JvApplicationHotKey7HotKey();
    void JvApplicationHotKey8HotKey();
    void JvApplicationHotKey9HotKey();
    void btn_RestoreYposClick();
    void btn_loadImageClick();
    void btn_InvertClick();
    void btn_ScreenpaintClick();
    void btn_AboutClick();
    void pic_ImageMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void chk_CursorposClick();
    void tmr_curPossTimer();
    void Restore1Click();
    void Exit1Click();

    // Reads a picture file into the loaded picture; on failure the loaded picture stays as it was.
    void loadPictureFile(const QString& fileName);

    // The loaded picture: empty at start.
    const murivo::Picture& loadedPicture() const { return m_picture; }
    void setLoadedPicture(murivo::Picture picture);

    // The About box the "About" button shows; the application hands it over after creating it.
    void setAboutBox(QWidget* aboutBox) { m_aboutBox = aboutBox; }
    // The delay before each click; the system's random one unless replaced (tests, benchmarks).
    void setDelay(murivo::Delay* delay);
    // Set when the program is ending; runs stop before their next click. The system's requests to end the
    // program set it at once, wherever the program is (platform/EndRequests.h).
    std::atomic<bool>& endingFlag() { return m_endingNow; }
    // The system asked the program to end: as closing the window, the run under way stopped first.
    void endOnRequest();

    QLineEdit* Edit1 = nullptr;
    murivo::LabeledEdit* off_X = nullptr;
    murivo::LabeledEdit* off_Y = nullptr;
    murivo::PictureArea* pic_Image = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* btn_loadImage = nullptr;
    QPushButton* btn_Invert = nullptr;
    QPushButton* btn_RestoreYpos = nullptr;
    QPushButton* btn_Screenpaint = nullptr;
    QPushButton* btn_About = nullptr;
    QCheckBox* chk_Cursorpos = nullptr;
    murivo::StatusBar* statbar = nullptr;
    QTimer* tmr_curPoss = nullptr;
    // The open dialog, made when "Load Picture" is pressed and gone once it closes: a file dialog reads
    // the folder it shows, and goes on watching it and every folder it showed for as long as it exists.
    // Null while it is not open.
    murivo::OpenPictureDialog* OpenPic = nullptr;
    murivo::TrayIcon* JvTrayIcon1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Restore1 = nullptr;
    QAction* Exit1 = nullptr;
    murivo::ApplicationHotKey* JvApplicationHotKey1 = nullptr;
    murivo::ApplicationHotKey* JvApplicationHotKey2 = nullptr;
    murivo::ApplicationHotKey* JvApplicationHotKey3 = nullptr;
    murivo::ApplicationHotKey* JvApplicationHotKey4 = nullptr;
    murivo::ApplicationHotKey* JvApplicationHotKey5 = nullptr;
    // Ctrl+F10, Ctrl+F6 and Ctrl+F7: strokes, strokes resumed, where the run will land.
    murivo::ApplicationHotKey* JvApplicationHotKey6 = nullptr;
    murivo::ApplicationHotKey* JvApplicationHotKey7 = nullptr;
    murivo::ApplicationHotKey* JvApplicationHotKey8 = nullptr;
    // Ctrl+F11: check the last run's drawing on the screen and repair it.
    murivo::ApplicationHotKey* JvApplicationHotKey9 = nullptr;

signals:
    // The window was closed: the application ends once the event loop is back in charge.
    void closed();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Fields;
    class RunStatusPanel;
    // The status bar's second panel, when no run is under way: how many pixels of the colour the loaded
    // picture holds and how long they take to draw.
    void showColourCount();
    // Counts once the events at hand are handled: loading stays quick, and typing counts once.
    void countSoon();
    void createControls();
    void createComponents();
    void connectHandlers();
    void registerHotkeys();
    void showHintOf(QWidget* widget);
    void drawRun(bool resume, murivo::RunStyle style);
    // The seam of every run and repair.
    murivo::RunSeam runSeam();
    // True, with a balloon saying so, when runs and Restore dialogs are open as deep as they may be: the
    // command that asks for one more is then ignored (an error box's own event loop would take the next
    // press and go one deeper).
    bool tooDeep();
    // Exit or close: a run under way stops before its next click, and the program then ends.
    void endRuns();
    // Another program destroyed the window: the program cannot go on without it, so it ends as when
    // the window is closed.
    void windowDestroyed();
    // Hidden into the tray: shows the window again when the tray has gone.
    void watchTrayWhileHidden();

    murivo::platform::System& m_system;
    murivo::Picture m_picture;
    std::unique_ptr<Fields> m_fields;
    std::unique_ptr<RunStatusPanel> m_runStatus;
    // Why the loaded picture's colours cannot be counted (its working copy could not be made), until it
    // changes; empty when they can.
    QString m_countProblem;
    QTimer* m_countTimer = nullptr;
    std::unique_ptr<murivo::Delay> m_systemDelay;
    murivo::Delay* m_delay = nullptr;
    // One for every run, so that a run started inside another keeps the delays between their clicks.
    murivo::ClickPacing m_pacing;
    // Runs and Restore dialogs under way (a start or resume handled between rows runs inside the one
    // before).
    murivo::Nesting m_nesting;
    // What the run that ended last drew, and the screen under it from before its first click.
    std::optional<murivo::RunRecord> m_lastRun;
    murivo::RunRecorder m_recorder;
    // The loaded picture's working copy, made once while the picture stays the same: the colour count
    // reads it, and every run over that picture shares it (nothing writes to it).
    mutable murivo::SharedWorkingCopy m_workingCopy;
    // The colour's pixels and strokes row by row, as the status panel counted them for a working copy (by
    // its cache key) and a colour: a run over the same copy in the same colour starts from them.
    struct CountedColour {
        qint64 copy = 0;
        qint32 colour = 0;
        std::vector<murivo::ColourCount> rows;
    };
    std::optional<CountedColour> m_counted;
    // Exit or close was asked for: runs under way stop before their next click, no new one starts.
    bool m_ending = false;
    std::atomic<bool> m_endingNow{false};
    // The native window watched for its destruction by another program, once it exists.
    std::optional<WId> m_watchedWindow;
    QTimer* m_trayWatch = nullptr;
    std::unique_ptr<murivo::EventPump> m_pump;
    std::vector<murivo::ApplicationHotKey*> m_hotkeys; // in the order of their ids
    QWidget* m_aboutBox = nullptr;
    murivo::OneErrorBox m_readoutBox;
    // A key pressed again and again while its error box is open opens no other.
    murivo::OneErrorBox m_hotkeyBox;
    // The picture last chosen in the open dialog, where the next one opens.
    QString m_lastPictureFile;
};
