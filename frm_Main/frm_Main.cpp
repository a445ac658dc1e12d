#include "frm_Main/frm_Main.h"

#include "engine/ColourRuns.h"
#include "engine/DrawingRun.h"
#include "engine/FieldInteger.h"
#include "engine/Landing.h"
#include "engine/QtEventPump.h"
#include "engine/RunStatus.h"
#include "engine/SystemDelay.h"
#include "failure/Failure.h"
#include "frm_Main/ApplicationHotKey.h"
#include "frm_Main/BalloonWindow.h"
#include "frm_Main/DisplayScale.h"
#include "frm_Main/LabeledEdit.h"
#include "frm_Main/StatusBar.h"
#include "frm_Main/TrayIcon.h"
#include "picture/PictureFormats.h"
#include "picture/functions.h"
#include "picture/widgets/OpenPictureDialog.h"
#include "picture/widgets/PictureArea.h"
#include "platform/SettingsStore.h"
#include "platform/Shortcuts.h"
#include "resources/Resources.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <array>

using namespace murivo;

namespace {

constexpr int clientWidth = 761;
constexpr int clientHeight = 628;
constexpr int panelHeight = 150;
constexpr int statusPanelWidth = 232;
constexpr int readoutInterval = 1000;
constexpr int trayWatchInterval = 500;

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                        const QString& hint) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setCursor(Qt::PointingHandCursor);
    button->setStatusTip(hint);
    button->setAutoDefault(false);
    return button;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    // Labels size themselves to their text; a stand-in font a pixel wider must not clip it.
    label->resize(std::max(geometry.width(), label->sizeHint().width()), geometry.height());
    return label;
}

using platform::Key;
using platform::Modifiers;

// The system-wide keys: the component that holds each, its key, and the handlers of its events. The
// five bare keys, then the three with Ctrl that the bare ones leave free.
struct HotkeyEntry {
    ApplicationHotKey* TMain::*component;
    const char* name;
    platform::Shortcut key;
    void (TMain::*onHotKey)();
    void (TMain::*onRegisterFailed)() = nullptr;
};

const std::array<HotkeyEntry, 9> hotkeyTable{{
    {&TMain::JvApplicationHotKey1, "JvApplicationHotKey1", Key::F10, &TMain::JvApplicationHotKey1HotKey},
    {&TMain::JvApplicationHotKey2, "JvApplicationHotKey2", Key::F9, &TMain::JvApplicationHotKey2HotKey},
    {&TMain::JvApplicationHotKey3, "JvApplicationHotKey3", Key::F7, &TMain::JvApplicationHotKey3HotKey},
    {&TMain::JvApplicationHotKey4, "JvApplicationHotKey4", Key::F6, &TMain::JvApplicationHotKey4HotKey,
     &TMain::JvApplicationHotKey4HotKeyRegisterFailed},
    {&TMain::JvApplicationHotKey5, "JvApplicationHotKey5", Key::F4, &TMain::btn_RestoreYposClick},
    {&TMain::JvApplicationHotKey6,
     "JvApplicationHotKey6",
     {Key::F10, Modifiers::Control},
     &TMain::JvApplicationHotKey6HotKey},
    {&TMain::JvApplicationHotKey7,
     "JvApplicationHotKey7",
     {Key::F6, Modifiers::Control},
     &TMain::JvApplicationHotKey7HotKey},
    {&TMain::JvApplicationHotKey8,
     "JvApplicationHotKey8",
     {Key::F7, Modifiers::Control},
     &TMain::JvApplicationHotKey8HotKey},
    {&TMain::JvApplicationHotKey9,
     "JvApplicationHotKey9",
     {Key::F11, Modifiers::Control},
     &TMain::JvApplicationHotKey9HotKey},
}};

// A shortcut as the user reads it: "F10", "Ctrl+F10".
QString shortcutText(platform::Shortcut shortcut) {
    return QString::fromStdString(platform::shortcutName(shortcut));
}

// Keys with Ctrl that another program holds: Murivo goes on without them and says so.
QString heldElsewhereText(const QStringList& keys) {
    const QString listed = keys.size() == 1 ? keys.first()
                                            : keys.mid(0, keys.size() - 1).join(QStringLiteral(", ")) +
                                                  QStringLiteral(" and ") + keys.last();
    return keys.size() == 1
               ? listed + QStringLiteral(" is held by another program: Murivo goes on without it")
               : listed + QStringLiteral(" are held by another program: Murivo goes on without them");
}

// How long the marks of where a run will land stay on the screen, unless a key or click comes first.
constexpr int landingMs = 3000;

// The whole desktop in physical pixels.
QRect physicalDesktop() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return {};
    }
    const QRect area = screen->virtualGeometry();
    const qreal ratio = screen->devicePixelRatio();
    return QRect(QPoint(qRound(area.x() * ratio), qRound(area.y() * ratio)), area.size() * ratio);
}

// A timer that does not serve a run waits while one goes on, and goes on afterwards. (The cursor readout
// is the user's, and keeps ticking at the rows' starts.)
class PausedDuringRun {
public:
    explicit PausedDuringRun(QTimer* timer)
        : m_timer(timer)
        , m_wasActive(timer->isActive()) {
        m_timer->stop();
    }
    ~PausedDuringRun() {
        if (m_wasActive) {
            m_timer->start();
        }
    }
    PausedDuringRun(const PausedDuringRun&) = delete;
    PausedDuringRun& operator=(const PausedDuringRun&) = delete;

private:
    QTimer* m_timer;
    bool m_wasActive;
};

} // namespace

// What a run reads from the window: the three field texts and a working copy of the loaded picture.
class TMain::Fields final : public RunFields {
public:
    explicit Fields(const TMain& main)
        : m_main(main) {}
    QString colourIndexText() const override { return m_main.Edit1->text(); }
    QString offsetXText() const override { return m_main.off_X->text(); }
    QString offsetYText() const override { return m_main.off_Y->text(); }
    // The copy of the loaded picture that the count and every run over the same, unchanged picture share.
    QImage makeWorkingCopy() const override { return m_main.m_workingCopy.of(m_main.m_picture); }
    // The count the status panel made of this copy and colour, else one made now.
    std::vector<ColourCount> countByRow(const QImage& copy, qint32 colourIndex) const override {
        const std::optional<CountedColour>& counted = m_main.m_counted;
        if (counted && counted->copy == copy.cacheKey() && counted->colour == colourIndex) {
            return counted->rows;
        }
        return RunFields::countByRow(copy, colourIndex);
    }

private:
    const TMain& m_main;
};

// The status bar's second panel follows each run: its row, its clicks and the time left, then how it ended.
class TMain::RunStatusPanel final : public RunDisplay {
public:
    explicit RunStatusPanel(StatusBar*& bar)
        : m_bar(bar) {}
    void rowStarted(const RunProgress& progress) override {
        m_progress = progressStatus(progress);
        m_bar->setRunText(m_progress);
    }
    // Its text made at the frame's end only (a frame later at most), when the panel takes it with the
    // balloon's row.
    void emptyRowStarted(const RunProgress& progress) override {
        m_latest = progress;
        m_bar->setRunTextSource([this] {
            m_progress = progressStatus(m_latest);
            return m_progress;
        });
    }
    void runEnded(RunEnd end, const RunProgress& progress) override {
        m_bar->setRunText(endStatus(end, progress));
    }
    // Said at once: the run processes no events while it waits for the keys.
    void keysHeld(platform::HeldKeys keys, bool beforeFirst) override {
        m_bar->showRunTextNow(keys.empty() ? m_progress : keysHeldStatus(keys, beforeFirst));
    }

private:
    StatusBar*& m_bar;
    QString m_progress;
    RunProgress m_latest;
};

TMain::TMain(platform::System& system, QWidget* parent)
    : QWidget(parent)
    , m_system(system)
    , m_fields(std::make_unique<Fields>(*this))
    , m_runStatus(std::make_unique<RunStatusPanel>(statbar))
    , m_systemDelay(std::make_unique<SystemDelay>())
    , m_delay(m_systemDelay.get())
    , m_recorder{system.screen(), m_lastRun}
    , m_pump(std::make_unique<QtEventPump>()) {
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QStringLiteral("Murivo"));
    setWindowIcon(resources::applicationIcon());
    setFont(resources::tahoma8());
    resize(clientWidth, clientHeight);
    createControls();
    createComponents();
    connectHandlers();
    registerHotkeys();
    FormCreate();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        QPoint at = free.center() - rect().center();
        // A window nearly as tall as the free area is moved up so that its frame stays on the screen.
        at.setY(
            std::max(free.top(), std::min(at.y(), free.bottom() + 1 - height() - windowFrameRoom.height())));
        move(at);
    }
}

QSize TMain::designedSize() {
    return {clientWidth, clientHeight};
}

TMain::~TMain() {
    if (m_watchedWindow) {
        m_system.watchWindow(std::uintptr_t(*m_watchedWindow), {});
    }
    m_system.hotkeys().setPressedHandler({});
    tmr_curPoss->stop();
}

void TMain::createControls() {
    pic_Image = new PictureArea(this);
    pic_Image->setObjectName(QStringLiteral("pic_Image"));
    pic_Image->setGeometry(80, 48, 161, 161);
    pic_Image->setStatusTip(QStringLiteral("Click on a colour you want to simulate"));
    pic_Image->setProportional(true);
    pic_Image->setAutoSize(true);
    pic_Image->resize(161, 161); // until the first load

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // Opaque: a picture larger than the space above the panel goes on below it, hidden by it.
    Panel1->setAutoFillBackground(true);
    Panel1->setGeometry(0, clientHeight - panelHeight, clientWidth, panelHeight);

    Label1 = makeLabel(Panel1, "Label1", QStringLiteral("selected Colour index"), {376, 13, 103, 13});
    Label2 = makeLabel(Panel1, "Label2", QStringLiteral("F10 to start F9 to cancel"), {632, 8, 118, 13});
    Label3 = makeLabel(Panel1, "Label3", QStringLiteral("F7 to pause F6 to resume"), {632, 27, 123, 13});

    btn_loadImage = makeButton(Panel1, "btn_loadImage", QStringLiteral("Load Picture"), {8, 16, 81, 25},
                               QStringLiteral("Load Picture"));
    btn_Invert = makeButton(Panel1, "btn_Invert", QStringLiteral("Invert Colours"), {8, 62, 81, 25},
                            QStringLiteral("Invert Colours"));

    Edit1 = new QLineEdit(QStringLiteral("0"), Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(376, 32, 121, 21);
    Edit1->setStatusTip(QStringLiteral("Coulour index click on image to change"));

    off_X = new LabeledEdit(QStringLiteral("Offset X"), Panel1);
    off_X->setObjectName(QStringLiteral("off_X"));
    off_X->editLabel()->setObjectName(QStringLiteral("off_XLabel"));
    off_X->setText(QStringLiteral("200"));
    off_X->setGeometry(120, 28, 121, 21);
    off_X->setStatusTip(QStringLiteral("Off set value from left of the screen in pixels"));

    off_Y = new LabeledEdit(QStringLiteral("Offset Y"), Panel1);
    off_Y->setObjectName(QStringLiteral("off_Y"));
    off_Y->editLabel()->setObjectName(QStringLiteral("off_YLabel"));
    off_Y->setText(QStringLiteral("200"));
    off_Y->setGeometry(120, 76, 121, 21);
    off_Y->setStatusTip(QStringLiteral("Off set value from top of the screen in pixels"));

    statbar = new StatusBar(statusPanelWidth, Panel1);
    statbar->setObjectName(QStringLiteral("statbar"));
    statbar->setGeometry(1, 129, 759, 20);
    statbar->setPanelText(QStringLiteral("Save All"));

    btn_RestoreYpos = makeButton(Panel1, "btn_RestoreYpos", QStringLiteral("Set Restore Y possition"),
                                 {629, 58, 126, 25}, QStringLiteral("F4 to activate this automatically"));

    chk_Cursorpos = new QCheckBox(QStringLiteral("Get curser possiosion"), Panel1);
    chk_Cursorpos->setObjectName(QStringLiteral("chk_Cursorpos"));
    chk_Cursorpos->setGeometry(376, 80, 137, 17);

    btn_Screenpaint =
        makeButton(Panel1, "btn_Screenpaint", QStringLiteral("Draw on screen"), {8, 93, 89, 25}, {});
    btn_About = makeButton(Panel1, "btn_About", QStringLiteral("About"), {685, 98, 70, 25}, {});

    // The tab order inside the panel.
    const QList<QWidget*> order{btn_loadImage,   btn_Invert,    Edit1,           off_X,    off_Y,
                                btn_RestoreYpos, chk_Cursorpos, btn_Screenpaint, btn_About};
    for (qsizetype i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
    for (QLabel* label : findChildren<QLabel*>()) {
        label->setFocusPolicy(Qt::NoFocus);
    }

    // Hints reach the user through the status panel only.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
}

void TMain::createComponents() {
    // Hidden into the tray, the window watches for the tray going away (Qt tells of it by no signal).
    m_trayWatch = new QTimer(this);
    m_trayWatch->setInterval(trayWatchInterval);
    connect(m_trayWatch, &QTimer::timeout, this, &TMain::watchTrayWhileHidden);

    tmr_curPoss = new QTimer(this);
    tmr_curPoss->setObjectName(QStringLiteral("tmr_curPoss"));
    tmr_curPoss->setInterval(readoutInterval);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Restore1 = PopupMenu1->addAction(QStringLiteral("Restore"));
    Restore1->setObjectName(QStringLiteral("Restore1"));
    Exit1 = PopupMenu1->addAction(QStringLiteral("Exit"));
    Exit1->setObjectName(QStringLiteral("Exit1"));

    JvTrayIcon1 = new TrayIcon(resources::applicationIcon(), PopupMenu1, m_system.notifications(), this);

    // Each key's id is its place in the table, from 1.
    for (const HotkeyEntry& entry : hotkeyTable) {
        auto* key = new ApplicationHotKey(m_system.hotkeys(), int(m_hotkeys.size()) + 1, entry.key, this);
        key->setObjectName(QLatin1String(entry.name));
        this->*entry.component = key;
        m_hotkeys.push_back(key);
    }
}

void TMain::connectHandlers() {
    // Every handler runs guarded: what it throws ends in the error box and the program goes on.
    const auto on = [this](auto* sender, auto signal, void (TMain::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    on(btn_loadImage, &QPushButton::clicked, &TMain::btn_loadImageClick);
    on(btn_Invert, &QPushButton::clicked, &TMain::btn_InvertClick);
    on(btn_RestoreYpos, &QPushButton::clicked, &TMain::btn_RestoreYposClick);
    on(btn_Screenpaint, &QPushButton::clicked, &TMain::btn_ScreenpaintClick);
    on(btn_About, &QPushButton::clicked, &TMain::btn_AboutClick);
    on(chk_Cursorpos, &QCheckBox::clicked, &TMain::chk_CursorposClick);
    on(Restore1, &QAction::triggered, &TMain::Restore1Click);
    on(Exit1, &QAction::triggered, &TMain::Exit1Click);
    for (const HotkeyEntry& entry : hotkeyTable) {
        ApplicationHotKey* key = this->*entry.component;
        connect(key, &ApplicationHotKey::HotKey, this, [this, handler = entry.onHotKey] {
            guarded([this, handler] { (this->*handler)(); }, &m_hotkeyBox);
        });
        if (entry.onRegisterFailed != nullptr) {
            on(key, &ApplicationHotKey::HotKeyRegisterFailed, entry.onRegisterFailed);
        }
    }
    // A colour picked or typed is counted at once.
    connect(Edit1, &QLineEdit::textChanged, this, &TMain::countSoon);
    connect(pic_Image, &PictureArea::mouseDown, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
                guarded([&] { pic_ImageMouseDown(button, modifiers, x, y); });
            });
    // The readout comes back every second: while its error box is open, it opens no other.
    connect(tmr_curPoss, &QTimer::timeout, this,
            [this] { guarded([this] { tmr_curPossTimer(); }, &m_readoutBox); });

    // A pressed hotkey reaches its component, while the event loop processes events.
    m_system.hotkeys().setPressedHandler([this](int id) {
        for (ApplicationHotKey* key : m_hotkeys) {
            if (key->id() == id) {
                key->press();
                return;
            }
        }
    });
}

void TMain::registerHotkeys() {
    QStringList heldElsewhere;
    for (std::size_t i = 0; i < m_hotkeys.size(); ++i) {
        if (!m_hotkeys[i]->activate() && hotkeyTable[i].key.modifiers == Modifiers::Control) {
            heldElsewhere << shortcutText(hotkeyTable[i].key);
        }
    }
    // Said once, where the count of a picture's colour shows later; the bare keys have their own box.
    if (!heldElsewhere.isEmpty()) {
        statbar->setRunText(heldElsewhereText(heldElsewhere));
    }
}

void TMain::loadPictureFile(const QString& fileName) {
    setLoadedPicture(loadPicture(fileName)); // a picture that cannot be read throws before anything changes
}

void TMain::setLoadedPicture(Picture picture) {
    // The old picture and its working copy go first, so that two large pictures are not held at once
    // (runs still under way keep the copy they hold).
    m_workingCopy.release();
    m_counted.reset();
    m_picture = Picture();
    pic_Image->setPicture(m_picture);
    // Its working copy is then the picture itself: one copy of it in memory, not two.
    picture.keepOpaqueIn24Bits();
    m_picture = std::move(picture);
    pic_Image->setPicture(m_picture);
    m_countProblem.clear();
    countSoon();
}

void TMain::countSoon() {
    if (m_countTimer == nullptr) {
        m_countTimer = new QTimer(this);
        m_countTimer->setSingleShot(true);
        m_countTimer->setInterval(0);
        connect(m_countTimer, &QTimer::timeout, this, &TMain::showColourCount);
    }
    m_countTimer->start();
}

void TMain::showColourCount() {
    if (m_nesting.runs() > 0) {
        return; // the run shows its own progress there
    }
    if (m_picture.isEmpty()) {
        statbar->setRunText({});
        return;
    }
    if (!m_countProblem.isEmpty()) {
        statbar->setRunText(m_countProblem);
        return;
    }
    QImage copy;
    try {
        copy = m_workingCopy.of(m_picture);
    } catch (const std::exception& error) {
        m_countProblem = messageOf(error); // a run would fail the same way; not tried again for this picture
        statbar->setRunText(m_countProblem);
        return;
    }
    const QString text = Edit1->text();
    const std::optional<qint32> colour = tryFieldInteger(text);
    if (!colour) {
        statbar->setRunText(ConversionError(text).message());
        return;
    }
    if (!m_counted || m_counted->copy != copy.cacheKey() || m_counted->colour != *colour) {
        m_counted = CountedColour{copy.cacheKey(), *colour, countColourByRow(copy, *colour)};
    }
    ColourCount count;
    for (const ColourCount& row : m_counted->rows) {
        count.pixels += row.pixels;
        count.strokes += row.strokes;
    }
    statbar->setRunText(countStatus(count.pixels, count.strokes));
}

void TMain::setDelay(Delay* delay) {
    m_delay = delay != nullptr ? delay : m_systemDelay.get();
}

void TMain::FormCreate() {
    RestoreY = 0;
}

void TMain::drawRun(bool resume, RunStyle style) {
    if (m_ending) {
        return; // the program is ending: no new run
    }
    const std::optional<Nesting::Level> level = m_nesting.enter(Nesting::Kind::Run);
    if (!level) {
        tooDeep();
        return;
    }
    const PausedDuringRun trayWatch(m_trayWatch); // hidden into the tray, the window waits for the run's end
    drawPicture(resume ? RunKind::Resume : RunKind::Start, *this, *m_fields, runSeam(), style);
}

RunSeam TMain::runSeam() {
    return RunSeam{m_system.pointer(),    *m_delay,     *m_pump,    *JvTrayIcon1,
                   m_system.mouseBrake(), *m_runStatus, m_pacing,   m_system.targetWatch(),
                   m_system.keyboard(),   &m_recorder,  m_endingNow};
}

bool TMain::tooDeep() {
    if (!m_nesting.full()) {
        return false;
    }
    JvTrayIcon1->notify(QStringLiteral("Not started"),
                        QStringLiteral("%1 runs and Restore dialogs are already open inside each other. "
                                       "F9 cancels the runs.")
                            .arg(Nesting::maxDepth),
                        5000);
    return true;
}

void TMain::endRuns() {
    m_ending = true;
    m_endingNow = true;
    if (m_nesting.runs() > 0) {
        CancelFlag = true;
    }
}

void TMain::StartDrawing() {
    drawRun(false, RunStyle::Clicks);
}

void TMain::ResumeDrawing() {
    drawRun(true, RunStyle::Clicks);
}

void TMain::StartStrokes() {
    drawRun(false, RunStyle::Strokes);
}

void TMain::ResumeStrokes() {
    drawRun(true, RunStyle::Strokes);
}

void TMain::ShowLanding() {
    showLanding(*m_fields, physicalDesktop(), m_system.screen(), landingMs);
}

void TMain::JvApplicationHotKey1HotKey() {
    if (tooDeep()) {
        return; // no balloon of its own, no run
    }
    JvTrayIcon1->notify(QStringLiteral("Started"), QStringLiteral("Drawing started"), 5000);
    StartDrawing();
}

void TMain::JvApplicationHotKey2HotKey() {
    CancelFlag = true;
    JvTrayIcon1->notify(QStringLiteral("Cancelled"), QStringLiteral("Operation cancelled"), 5000);
}

void TMain::JvApplicationHotKey3HotKey() {
    PauseFlag = true;
    JvTrayIcon1->notify(QStringLiteral("Paused"), QStringLiteral("Operation Pause Press F6 to resume"), 5000);
}

void TMain::JvApplicationHotKey4HotKey() {
    if (tooDeep()) {
        return; // no balloon of its own, no run
    }
    JvTrayIcon1->notify(QStringLiteral("Resumed"), QStringLiteral("Operation Resumed"), 5000);
    ResumeDrawing();
}

void TMain::JvApplicationHotKey6HotKey() {
    if (tooDeep()) {
        return; // no balloon of its own, no run
    }
    JvTrayIcon1->notify(QStringLiteral("Started"), QStringLiteral("Drawing started"), 5000);
    StartStrokes();
}

void TMain::JvApplicationHotKey7HotKey() {
    if (tooDeep()) {
        return; // no balloon of its own, no run
    }
    JvTrayIcon1->notify(QStringLiteral("Resumed"), QStringLiteral("Operation Resumed"), 5000);
    ResumeStrokes();
}

void TMain::JvApplicationHotKey8HotKey() {
    ShowLanding();
}

void TMain::JvApplicationHotKey9HotKey() {
    CheckDrawing();
}

void TMain::CheckDrawing() {
    if (m_ending) {
        return;
    }
    const std::optional<Nesting::Level> level = m_nesting.enter(Nesting::Kind::Run);
    if (!level) {
        tooDeep();
        return;
    }
    if (!m_lastRun) {
        statbar->setRunText(QStringLiteral("nothing to check yet: Ctrl+F11 checks a drawing once F10 or "
                                           "Ctrl+F10 has drawn it"));
        return;
    }
    const std::optional<platform::ScreenPixels> now =
        m_lastRun->before ? m_system.screen().read(m_lastRun->before->area) : std::nullopt;
    if (!now) {
        statbar->setRunText(QStringLiteral("the drawing cannot be checked: Murivo cannot read the screen on "
                                           "this desktop"));
        return;
    }
    // A run started inside the repair's event pump makes a new record: this check keeps its own.
    const RunRecord record = *m_lastRun;
    const DrawingCheck check = checkDrawing(record, *now);
    const std::optional<QString> refusal = repairRefusal(check);
    std::optional<Repair> repair;
    if (!refusal && !check.missing.empty()) {
        statbar->showRunTextNow(checkStatus(check, refusal, std::nullopt) +
                                QStringLiteral("; clicking them again"));
        const PausedDuringRun trayWatch(m_trayWatch);
        RunSeam seam = runSeam();
        seam.recorder = nullptr;
        repair = repairDrawing(record, check, *this, seam, m_system.screen());
    }
    statbar->setRunText(checkStatus(check, refusal, repair));
}

void TMain::JvApplicationHotKey4HotKeyRegisterFailed() {
    // Shown while the main window is being made, before it is on the screen: a box of its own, centred
    // on the screen as every other box is, not on a window that is not there yet.
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(),
                    QStringLiteral("Unable to register hotkeys"), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("HotkeyMessage"));
    box.setWindowIcon(resources::applicationIcon());
    box.exec();
}

void TMain::btn_RestoreYposClick() {
    const std::optional<Nesting::Level> level = m_nesting.enter(Nesting::Kind::Dialog);
    if (!level) {
        tooDeep();
        return;
    }
    const QString preset = QString::number(RestoreY);
    bool confirmed = false;
    const QString answer =
        QInputDialog::getText(this, QStringLiteral("Restore"), QStringLiteral("Enter restore Y possiotion:"),
                              QLineEdit::Normal, preset, &confirmed);
    RestoreY = fieldInteger(confirmed ? answer : preset);
}

void TMain::btn_loadImageClick() {
    if (OpenPic != nullptr) {
        return; // already open (a key pressed inside it)
    }
    QString fileName;
#if defined(Q_OS_WIN)
    // Under Windows a file dialog writes its state into the registry when it is destroyed, wherever Qt's
    // settings are pointed: there one dialog is made, kept hidden between uses, and never destroyed (the
    // application object ends without deleting a window that has no parent). Made, it leaves Qt's empty
    // key behind, which goes again.
    static OpenPictureDialog* const kept = [] {
        const platform::KeysMadeMeanwhile qtKey("Software\\QtProject\\OrganizationDefaults");
        return new OpenPictureDialog(nullptr);
    }();
    kept->setParent(this, kept->windowFlags()); // centred over the window, modal to it
    OpenPic = kept;
    const auto closed = qScopeGuard([this] {
        OpenPic->setParent(nullptr, OpenPic->windowFlags());
        OpenPic = nullptr;
    });
    fileName = kept->execute();
#else
    {
        OpenPictureDialog dialog(this, m_lastPictureFile);
        OpenPic = &dialog;
        const auto closed = qScopeGuard([this] { OpenPic = nullptr; });
        fileName = dialog.execute();
        m_lastPictureFile = dialog.lastFile();
    }
#endif
    if (!fileName.isEmpty()) {
        loadPictureFile(fileName);
    }
    // Whether or not a file was loaded, the area takes the size of the picture it shows.
    pic_Image->setAutoSize(false);
    pic_Image->setAutoSize(true);
}

void TMain::btn_InvertClick() {
    QImage bitmap = m_picture.isBitmap() ? m_picture.image() : QImage();
    InvertBitmap(bitmap);
    setLoadedPicture(Picture(PictureKind::Bitmap, bitmap));
}

void TMain::btn_ScreenpaintClick() {
    if (m_picture.isEmpty()) {
        throw Failure(QStringLiteral("There is no picture to paint on the screen: load a picture first"));
    }
    const QImage copy = makeWorkingCopy(m_picture);
    if (copy.isNull()) {
        return; // an empty bitmap: nothing to paint
    }
    m_system.screen().paint({copy.width(), copy.height(), int(copy.bytesPerLine()), copy.constBits()},
                            {100, 100});
}

void TMain::btn_AboutClick() {
    if (m_aboutBox != nullptr) {
        // Shown normal, also when the user had minimised it, in front and with the focus.
        m_aboutBox->setWindowState((m_aboutBox->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        m_aboutBox->show();
        m_aboutBox->raise();
        m_aboutBox->activateWindow();
    }
}

void TMain::pic_ImageMouseDown(Qt::MouseButton /*button*/, Qt::KeyboardModifiers /*modifiers*/, int x,
                               int y) {
    if (pic_Image->picture().isEmpty()) {
        // As large as the area on the screen; the loaded picture stays empty.
        pic_Image->setPicture(Picture::whiteBitmap(pic_Image->pixelSize()));
    }
    Edit1->setText(QString::number(pickColour(pic_Image->picture(), QPoint(x, y))));
}

void TMain::chk_CursorposClick() {
    if (chk_Cursorpos->isChecked()) {
        tmr_curPoss->start();
    } else {
        tmr_curPoss->stop();
    }
}

void TMain::tmr_curPossTimer() {
    const platform::Point cursor = m_system.pointer().position();
    const qint64 dy = qint64(cursor.y) - fieldInteger(off_Y->text());
    const qint64 dx = qint64(cursor.x) - fieldInteger(off_X->text());
    JvTrayIcon1->notify(QStringLiteral("Cursor possiotion"),
                        QStringLiteral("Y = ") + QString::number(dy) + QStringLiteral("      X = ") +
                            QString::number(dx),
                        10000);
}

void TMain::Restore1Click() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TMain::Exit1Click() {
    endRuns();
    QCoreApplication::quit(); // the loop ends once the run has returned
}

void TMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Minimised, the window hides into the tray; with no tray it stays an ordinary minimised window.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && JvTrayIcon1 != nullptr &&
        JvTrayIcon1->trayAvailable()) {
        QTimer::singleShot(0, this, [this] {
            if (isMinimized()) {
                hide();
                m_trayWatch->start();
            }
        });
    }
}

void TMain::watchTrayWhileHidden() {
    if (isVisible()) {
        m_trayWatch->stop(); // shown again: Restore, or a show from elsewhere
        return;
    }
    // The tray went away with the window in it: no icon, no taskbar entry. The window comes back, and
    // minimise is an ordinary minimise until a tray is there again.
    if (!JvTrayIcon1->trayAvailable()) {
        m_trayWatch->stop();
        Restore1Click();
    }
}

void TMain::closeEvent(QCloseEvent* event) {
    endRuns();
    event->accept();
    emit closed();
}

void TMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_watchedWindow != winId()) {
        if (m_watchedWindow) {
            m_system.watchWindow(std::uintptr_t(*m_watchedWindow), {});
        }
        m_watchedWindow = winId();
        m_system.watchWindow(std::uintptr_t(*m_watchedWindow), [this] { windowDestroyed(); });
    }
}

void TMain::endOnRequest() {
    endRuns();
    emit closed();
}

void TMain::windowDestroyed() {
    m_watchedWindow.reset();
    endRuns();
    emit closed();
}

void TMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Panel1->setGeometry(0, height() - panelHeight, width(), panelHeight);
}

bool TMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter) {
        showHintOf(qobject_cast<QWidget*>(watched));
    } else if (event->type() == QEvent::Leave) {
        showHintOf(QApplication::widgetAt(QCursor::pos()));
    } else if (event->type() == QEvent::ToolTip) {
        return true; // no hint pop-ups
    }
    return QWidget::eventFilter(watched, event);
}

void TMain::showHintOf(QWidget* widget) {
    // The hint of the control under the mouse, or of the nearest parent that has one.
    QString hint;
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (!w->statusTip().isEmpty()) {
            hint = w->statusTip();
            break;
        }
        if (w == this) {
            break;
        }
    }
    if (widget == nullptr || (widget != this && !isAncestorOf(widget))) {
        hint.clear();
    }
    statbar->setPanelText(hint);
}
