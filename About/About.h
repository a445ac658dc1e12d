#pragma once

#include <QDialog>

// The About box: the program's picture, title, file version and credits. Shown without being modal,
// one instance for the whole run of the program; closing it hides it.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
};
