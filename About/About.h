#pragma once

#include <QDialog>
#include <QPoint>

class QLabel;

namespace murivo {
class DateLabel;
class HTMLCredit;
} // namespace murivo

// The About box: the program's picture, title, file version, fixed texts about its making and a box
// of credits that scrolls by itself. Shown without being modal, one instance for the whole run of the
// program; closing it hides it. It can be dragged by any point of its surface that no control with
// clicks of its own covers.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    // Fills in what is known only at run time: the application title and the file version.
    void FormCreate();

    // The dotted file version of the running executable, read from the executable file.
    static QString FileVersionText();
    // The dotted file version of the executable at the given path; "unknown" when it carries none.
    static QString fileVersionTextOf(const QString& executablePath);

    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* lbldeveloped = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lblcontact = nullptr;
    QLabel* txt_Email = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Version = nullptr;
    QLabel* Label1 = nullptr;
    murivo::DateLabel* DateLabel1 = nullptr;
    QLabel* Comments = nullptr;
    murivo::HTMLCredit* HTMLCredit1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void placeAtScreenCentre();

    // Dragging by hand, where no window manager moves the box for us: where the pointer holds it.
    bool m_dragging = false;
    QPoint m_grabOffset;
};

namespace murivo {

// What the About box names as maker and where to reach them.
inline constexpr char16_t aboutDeveloper[] = u"Murivo developers";
inline constexpr char16_t aboutTester[] = u"Murivo developers";
inline constexpr char16_t aboutEmail[] = u"murivo@example.org";
inline constexpr char16_t aboutWeb[] = u"https://murivo.example.org";

// The lines of the credits, as HTML.
QStringList aboutCredits();

} // namespace murivo
