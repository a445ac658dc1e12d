// The baseline for start-up time and memory: a minimal Qt Widgets program, one window with a label, a
// line edit and a button, built like Murivo and shown the same way.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.resize(520, 300);
    auto* label = new QLabel(QStringLiteral("A label"), &window);
    label->move(10, 10);
    auto* edit = new QLineEdit(QStringLiteral("0"), &window);
    edit->setGeometry(10, 40, 120, 21);
    auto* button = new QPushButton(QStringLiteral("A button"), &window);
    button->move(10, 70);
    window.show();
    return QApplication::exec();
}
