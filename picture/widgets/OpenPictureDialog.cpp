/*
 * Builds a Qt file dialog with a fixed square preview beside the file list and remembers the file
 * accepted last. The constructor adds the preview pane and connects both the list's selection and
 * the file name field to showPreview. Each call to execute starts from the remembered file, runs
 * the dialog modally and replaces that file only on acceptance.
 */
#include "picture/widgets/OpenPictureDialog.h"

#include "failure/Failure.h"
#include "picture/PictureFormats.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTreeView>
#include <QVBoxLayout>

namespace murivo {

namespace {
constexpr int previewSide = 160;
} // namespace

OpenPictureDialog::OpenPictureDialog(QWidget* parent, const QString& lastFile)
    : QFileDialog(parent)
    , m_lastFile(lastFile) {
    setObjectName(QStringLiteral("OpenPic"));
    setOption(QFileDialog::DontUseNativeDialog); // the preview pane lives in Qt's own dialog
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    setNameFilter(openPictureFilter());

    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("OpenPicPreview"));
    auto* column = new QVBoxLayout(pane);
    m_preview = new QLabel(pane);
    m_preview->setObjectName(QStringLiteral("OpenPicPreviewImage"));
    m_preview->setFixedSize(previewSide, previewSide);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setFrameShape(QFrame::StyledPanel);
    m_size = new QLabel(pane);
    m_size->setObjectName(QStringLiteral("OpenPicPreviewSize"));
    m_size->setAlignment(Qt::AlignCenter);
    column->addWidget(m_preview);
    column->addWidget(m_size);
    column->addStretch();
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        // Column indices start at 0, so columnCount() is the first free column. In a grid of 4
        // rows the pane spans 3, rows 1 to 3, leaving row 0 as it was.
        grid->addWidget(pane, 1, grid->columnCount(), grid->rowCount() - 1, 1);
    }
    connect(this, &QFileDialog::currentChanged, this, &OpenPictureDialog::showPreview);
    // Room for long names, sizes, types and dates beside the preview: the columns other than the name
    // take what their texts need, the name the rest.
    resize(1000, 560);
    if (auto* details = findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Must follow the call for all sections, which would otherwise set the name column back to
        // ResizeToContents.
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        header->setMinimumSectionSize(60);
    }
    // A name typed or chosen into the file name field is previewed as well.
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        connect(name, &QLineEdit::textChanged, this, [this](const QString& text) {
            const QString path = directory().filePath(text);
            // Runs at each keystroke: a half-typed name matches no file, so the preview shown
            // before stays. An absolute path passes through filePath unchanged.
            if (QFileInfo(path).isFile()) {
                showPreview(path);
            }
        });
    }
}

QString OpenPictureDialog::execute() {
    if (!m_lastFile.isEmpty()) {
        const QFileInfo last(m_lastFile);
        setDirectory(last.absolutePath());
        // The bare name is looked up in the dialog's current folder, so setDirectory has to come
        // first.
        selectFile(last.fileName());
    }
    showPreview({});
    const int answer = exec();
    // A completion list still open over the file name must not outlive the dialog and eat the next click.
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        name != nullptr && name->completer()) {
        name->completer()->popup()->hide();
    }
    if (answer != QDialog::Accepted || selectedFiles().isEmpty()) {
        // m_lastFile is left alone, so the next call opens at the same file again.
        return {};
    }
    m_lastFile = selectedFiles().constFirst();
    return m_lastFile;
}

void OpenPictureDialog::showPreview(const QString& fileName) {
    m_preview->clear();
    m_size->clear();
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile() || !formatForFile(fileName)) {
        return;
    }
    try {
        const Picture picture = loadPicture(fileName);
        QImage shown(picture.size(), QImage::Format_ARGB32_Premultiplied);
        // A picture with a zero width or height gives a null image, which cannot be painted on;
        // both labels stay empty.
        if (shown.isNull()) {
            return;
        }
        // A new QImage holds uninitialised pixels; white also shows through where the picture is
        // transparent.
        shown.fill(Qt::white);
        QPainter painter(&shown);
        picture.draw(painter, QPoint(0, 0));
        // The painter must let go of the image before scaling assigns a new one to it.
        painter.end();
        // Only shrinks: 640 x 480 becomes 160 x 120, while 100 x 50 stays as it is. The label
        // below still gives the picture's own size.
        if (shown.width() > previewSide || shown.height() > previewSide) {
            shown = shown.scaled(previewSide, previewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        m_preview->setPixmap(QPixmap::fromImage(shown));
        m_size->setText(QStringLiteral("%1 x %2").arg(picture.width()).arg(picture.height()));
    } catch (const std::exception& error) {
        m_size->setText(QStringLiteral("(no preview)"));
        m_size->setToolTip(messageOf(error));
    }
}

} // namespace murivo
