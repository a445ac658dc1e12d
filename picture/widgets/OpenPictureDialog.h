#pragma once

#include <QFileDialog>

class QLabel;

namespace murivo {

// The open-picture dialog: a file dialog whose filter lists every registered picture format, with a
// preview pane showing the selected file's picture and its size.
class OpenPictureDialog : public QFileDialog {
    Q_OBJECT
public:
    // The picture chosen last, if any, is where the dialog opens.
    explicit OpenPictureDialog(QWidget* parent = nullptr, const QString& lastFile = {});

    // Shows the dialog, in the folder of the picture chosen last with its name in the name box; the
    // chosen file, or an empty text when the user cancelled.
    QString execute();
    // The picture chosen last (in this dialog or before it was made).
    QString lastFile() const { return m_lastFile; }

private:
    void showPreview(const QString& fileName);

    QLabel* m_preview = nullptr;
    QLabel* m_size = nullptr;
    QString m_lastFile;
};

} // namespace murivo
