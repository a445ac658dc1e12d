#pragma once

#include "tests/support/XClient.h"

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace murivo::test {

// A real paint program from the distribution, as a user has it: started on a white canvas of its own at
// 100 %, its 1-pixel pen chosen, with a home folder of its own (it keeps its settings there). The canvas
// file carries a mark in its bottom-right pixel, by which the canvas is found on the screen.
class PaintProgram {
public:
    enum class Kind { MtPaint, KolourPaint };

    PaintProgram(Kind kind, QSize canvasSize);
    ~PaintProgram();
    PaintProgram(const PaintProgram&) = delete;
    PaintProgram& operator=(const PaintProgram&) = delete;

    // Empty when it is up and ready to draw; else what went wrong.
    QString problem() const { return m_problem; }
    QString name() const;
    // The colour its pen draws in, and the canvas' own.
    static QRgb ink(Kind kind);
    // Where the canvas' top-left pixel shows on the screen.
    QPoint canvasOrigin() const { return m_origin; }
    // The canvas as the screen shows it now.
    QImage canvas() const;
    // Brings its window to the front with the keyboard focus, as a user does before pressing F10.
    void activate();

    // The mark's colour: no paint program draws it, and no picture here has it.
    static constexpr QRgb mark = 0x112233;

private:
    bool start();
    bool findCanvas();

    Kind m_kind;
    QSize m_size;
    QTemporaryDir m_home;
    QProcess m_process;
    QString m_window; // its main window's id, as xdotool gives it
    QPoint m_origin;
    QString m_problem;
    XClient m_screen;
};

} // namespace murivo::test
